// Thinning of small drawn ridge images, and the corner clean-up sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "quality/minutiae/thin_ridges.h"
#include "skeleton_art.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using kivtest::ArtOf;
using kivtest::Joined;
using kivtest::Plane;

struct ThinCase {
  const char* name;
  std::vector<std::string> ridges;    // '#' ridge
  std::vector<std::string> skeleton;  // expected: '1' skeleton, '.' other
};

TEST(ThinRidges, DrawnRidges) {
  const ThinCase cases[] = {
      {"no ridge", {".....", "....."}, {".....", "....."}},
      {"one-pixel line keeps its ends",
       {"..........", ".########.", ".........."},
       {"..........", ".11111111.", ".........."}},
      {"isolated pixel survives", {"...", ".#.", "..."}, {"...", ".1.", "..."}},
      {"diagonal line", {"#...", ".#..", "..#.", "...#"}, {"1...", ".1..", "..1.", "...1"}},
      {"bar three pixels thick thins to its middle row, shortened at both ends",
       {"..........", ".########.", ".########.", ".########.", ".........."},
       {"..........", "..........", "..111111..", "..........", ".........."}},
  };
  for (const ThinCase& c : cases) {
    Plane p = kivtest::RidgeImage(c.ridges);
    EXPECT_EQ(ThinRidges(ViewOf(p, p.width, p.height)), 0);
    EXPECT_EQ(Joined(ArtOf(p)), Joined(c.skeleton)) << c.name;
    for (uint8_t v : p.pixels) ASSERT_LE(v, 1) << c.name;
  }
}

// Set pixels of the art region and whether they form one 8-connected piece.
bool OneConnectedPiece(const Plane& p) {
  std::set<std::pair<int, int>> set, seen;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.at(x, y)) set.insert({x, y});
    }
  }
  if (set.empty()) return false;
  std::vector<std::pair<int, int>> stack = {*set.begin()};
  seen.insert(*set.begin());
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        std::pair<int, int> q{x + dx, y + dy};
        if (set.count(q) && !seen.count(q)) {
          seen.insert(q);
          stack.push_back(q);
        }
      }
    }
  }
  return seen.size() == set.size();
}

TEST(ThinRidges, SolidSquareLeavesAShortConnectedSkeleton) {
  Plane p = kivtest::RidgeImage({"###", "###", "###"});
  ThinRidges(ViewOf(p, p.width, p.height));
  int count = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (!p.at(x, y)) continue;
      ++count;
      EXPECT_TRUE(x >= 10 && x < 13 && y >= 10 && y < 13) << x << "," << y;
    }
  }
  EXPECT_GE(count, 1);
  EXPECT_LT(count, 9);
  EXPECT_TRUE(OneConnectedPiece(p)) << Joined(ArtOf(p));
}

// A ridge two pixels wide starting at column 8, right beside the frame: the west-side test sees
// the frame as background in pass 1 and removes column 8, column 9 survives.
TEST(ThinRidges, RidgeBesideTheFrameIsThinnedFromTheWest) {
  std::vector<std::string> art(9, "##......");
  Plane p = kivtest::RidgeImage(art, 8);
  ThinRidges(ViewOf(p, p.width, p.height));
  EXPECT_EQ(Joined(ArtOf(p, 8)), Joined(std::vector<std::string>(9, ".1......")));
}

// The frame is never thinned and always ends as 0; the window excludes it even when the
// binarization left ridge values there.
TEST(ThinRidges, FrameEndsAsZeroAndSmallPlanesAreSafe) {
  for (int size : {1, 2, 8, 16, 17, 18}) {
    Plane p;
    p.width = size;
    p.height = size + 1;
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, 200);
    ThinRidges(ViewOf(p, p.width, p.height));
    for (uint8_t v : p.pixels) ASSERT_EQ(v, 0) << size;
  }
}

// A w x h two-level plane (ridge 0, background 200): blob x blob squares of ridge on a grid of
// that step from (8, 8), each drawn with a chance of density percent, none within 8 pixels of
// the edge.
std::vector<uint8_t> RandomBlobs(std::mt19937& random, int w, int h, int density, int blob) {
  std::vector<uint8_t> plane(static_cast<size_t>(w) * h, 200);
  for (int y = 8; y < h - 8; y += blob) {
    for (int x = 8; x < w - 8; x += blob) {
      if (static_cast<int>(random() % 100) >= density) continue;
      for (int dy = 0; dy < blob && y + dy < h - 8; ++dy) {
        for (int dx = 0; dx < blob && x + dx < w - 8; ++dx)
          plane[static_cast<size_t>(y + dy) * w + x + dx] = 0;
      }
    }
  }
  return plane;
}

// The passes run 64 pixels at a time on row bit masks; pixel by pixel they must give the same
// plane, for random ridge images of many sizes and densities (blobs thick enough for many
// passes included).
TEST(ThinRidges, RowMasksAgreeWithPixelByPixel) {
  std::mt19937 random(4242);
  for (int round = 0; round < 400; ++round) {
    const int w = 17 + static_cast<int>(random() % (round < 300 ? 90 : 300));
    const int h = 17 + static_cast<int>(random() % 60);
    const int density = static_cast<int>(random() % 100), blob = 1 + static_cast<int>(random() % 9);
    std::vector<uint8_t> a = RandomBlobs(random, w, h, density, blob);
    std::vector<uint8_t> b = a;
    RunThinningPasses(true, ViewOf(a, w, h));
    RunThinningPasses(false, ViewOf(b, w, h));
    ASSERT_EQ(a, b) << w << "x" << h << " density " << density << " blob " << blob;
  }
}

// ThinRidges packs two-level planes into bit planes inside the plane itself; the result must be
// the plane the byte-mark passes give, for widths around those that fit the packing (64, then 96
// and up) and the 64-column word boundaries, thick blobs that need many passes, and planes with
// values other than 0 and 200 (which must fall back to the byte passes).
TEST(ThinRidges, AllMethodsGiveTheSamePlane) {
  std::mt19937 random(777);
  for (int round = 0; round < 400; ++round) {
    const int w = round < 100 ? (round < 50 ? 40 + round % 30 : 86 + round % 16)
                              : 17 + static_cast<int>(random() % 300);
    const int h = 17 + static_cast<int>(random() % 60);
    const int density = static_cast<int>(random() % 100),
              blob = 1 + static_cast<int>(random() % 12);
    std::vector<uint8_t> plane = RandomBlobs(random, w, h, density, blob);
    if (round % 7 == 0) {  // ridge pixels in the frame, outside what the passes read
      plane[0] = 0;
      plane[plane.size() - 1] = 0;
    }
    if (round % 11 == 0) {  // one pixel of another value where the passes read it
      plane[static_cast<size_t>(7 + random() % (h - 14)) * w + 7 + random() % (w - 14)] =
          static_cast<uint8_t>(1 + random() % 150);
    }
    std::vector<uint8_t> bits = plane, masks = plane, pixels = plane;
    ThinRidgesWith(ThinningMethod::kBitPlanes, ViewOf(bits, w, h));
    ThinRidgesWith(ThinningMethod::kRowMasks, ViewOf(masks, w, h));
    ThinRidgesWith(ThinningMethod::kPixelByPixel, ViewOf(pixels, w, h));
    ASSERT_EQ(masks, pixels) << w << "x" << h << " round " << round;
    ASSERT_EQ(bits, pixels) << w << "x" << h << " round " << round;
  }
  // Long bars and staircases across several 64-column words: what a sweep does at one end of
  // such a structure can change what it does far along it, in later passes too.
  for (int round = 0; round < 300; ++round) {
    const int w = 120 + static_cast<int>(random() % 260), h = 24 + static_cast<int>(random() % 50);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h, 200);
    const int shapes = 1 + static_cast<int>(random() % 6);
    for (int s = 0; s < shapes; ++s) {
      const int thick = 1 + static_cast<int>(random() % 7),
                len = 30 + static_cast<int>(random() % (w - 20));
      const int step =
          static_cast<int>(random() % 4) == 0 ? 0 : 1 + static_cast<int>(random() % 40);
      int x = 8 + static_cast<int>(random() % (w - 16)),
          y = 8 + static_cast<int>(random() % (h - 16));
      for (int i = 0; i < len; ++i, ++x) {
        if (step != 0 && i % step == step - 1) y += random() % 2 ? 1 : -1;
        for (int t = 0; t < thick; ++t) {
          const int yy = y + t;
          if (x >= 8 && x < w - 8 && yy >= 8 && yy < h - 8)
            plane[static_cast<size_t>(yy) * w + x] = 0;
        }
      }
    }
    for (int n = static_cast<int>(random() % 40); n > 0; --n) {  // specks and bites
      const size_t i = static_cast<size_t>(8 + random() % (h - 16)) * w + 8 + random() % (w - 16);
      plane[i] = plane[i] == 0 ? 200 : 0;
    }
    std::vector<uint8_t> bits = plane, masks = plane;
    ThinRidgesWith(ThinningMethod::kBitPlanes, ViewOf(bits, w, h));
    ThinRidgesWith(ThinningMethod::kRowMasks, ViewOf(masks, w, h));
    ASSERT_EQ(bits, masks) << w << "x" << h << " bars round " << round;
  }
  // A region that needs all 99 passes.
  const int size = 250;
  std::vector<uint8_t> square(static_cast<size_t>(size) * size, 200);
  for (int y = 10; y < size - 10; ++y) {
    for (int x = 10; x < size - 10; ++x) square[static_cast<size_t>(y) * size + x] = 0;
  }
  std::vector<uint8_t> bits = square;
  ThinRidgesWith(ThinningMethod::kBitPlanes, ViewOf(bits, size, size));
  ThinRidgesWith(ThinningMethod::kRowMasks, ViewOf(square, size, size));
  EXPECT_EQ(bits, square);
}

// A solid region about 230 pixels across would need more than 99 passes; thinning stops after
// pass 99 (removal mark 101), before the marks could run into each other.
TEST(ThinRidges, StopsAfterPass99) {
  const int size = 250;
  for (bool rowMasks : {true, false}) {
    std::vector<uint8_t> a(static_cast<size_t>(size) * size, 200);
    for (int y = 10; y < size - 10; ++y) {
      for (int x = 10; x < size - 10; ++x) a[static_cast<size_t>(y) * size + x] = 0;
    }
    RunThinningPasses(rowMasks, ViewOf(a, size, size));
    EXPECT_EQ(a[static_cast<size_t>(size / 2) * size + size / 2], 0) << "the core is never reached";
    EXPECT_EQ(a[static_cast<size_t>(size / 2) * size + 10], 199) << "the edge goes in pass 1";
    int lowestRemoved = 255;
    for (uint8_t v : a) {
      if (v >= 100) lowestRemoved = std::min<int>(lowestRemoved, v);
    }
    EXPECT_EQ(lowestRemoved, 101) << "the last pass is 99";
  }
  Plane p = kivtest::RidgeImage(std::vector<std::string>(230, std::string(230, '#')));
  ThinRidges(ViewOf(p, p.width, p.height));
  for (uint8_t v : p.pixels) ASSERT_LE(v, 1);
}

struct CornerCase {
  const char* name;
  std::vector<std::string> before;  // skeleton art, digits are labels
  std::vector<std::string> after;
};

TEST(RemoveSkeletonCorners, Cases) {
  const CornerCase cases[] = {
      {"L corner becomes a diagonal step",
       {"1....", "1....", "111.."},
       {"1....", "1....", ".11.."}},
      {"middle of a T of three four-neighbours", {"111", ".1."}, {"1.1", ".1."}},
      {"diagonal steps are kept", {"1..", ".1.", "..1"}, {"1..", ".1.", "..1"}},
      {"labels survive and count as set", {"3....", "5....", ".95.."}, {"3....", "5....", ".95.."}},
      {"a labelled L corner is cleared", {"3....", "1....", "115.."}, {"3....", "1....", ".15.."}},
  };
  for (const CornerCase& c : cases) {
    Plane p = kivtest::Skeleton(c.before);
    RemoveSkeletonCorners(8, 8, p.width - 8, p.height - 8, ViewOf(p, p.width, p.height));
    EXPECT_EQ(Joined(ArtOf(p)), Joined(c.after)) << c.name;
  }
}

TEST(RemoveSkeletonCorners, OnlyTheWindowChanges) {
  Plane p = kivtest::Skeleton({"1....", "1....", "111..", ".....", "1....", "1....", "111.."});
  // Window covering the lower L only.
  RemoveSkeletonCorners(10, 14, 15, 17, ViewOf(p, p.width, p.height));
  EXPECT_EQ(Joined(ArtOf(p)),
            Joined({"1....", "1....", "111..", ".....", "1....", "1....", ".11.."}));
}

}  // namespace
}  // namespace kiv
