// Thinning of small drawn ridge images, and the corner clean-up sweep.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "quality/minutiae/thin_ridges.h"
#include "skeleton_art.h"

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
      {"one-pixel line keeps its ends", {"..........", ".########.", ".........."}, {"..........", ".11111111.", ".........."}},
      {"isolated pixel survives", {"...", ".#.", "..."}, {"...", ".1.", "..."}},
      {"diagonal line", {"#...", ".#..", "..#.", "...#"}, {"1...", ".1..", "..1.", "...1"}},
      {"bar three pixels thick thins to its middle row, shortened at both ends",
       {"..........", ".########.", ".########.", ".########.", ".........."},
       {"..........", "..........", "..111111..", "..........", ".........."}},
  };
  for (const ThinCase& c : cases) {
    Plane p = kivtest::RidgeImage(c.ridges);
    EXPECT_EQ(ThinRidges(p.width, p.height, p.data()), 0);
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
  ThinRidges(p.width, p.height, p.data());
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
  ThinRidges(p.width, p.height, p.data());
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
    ThinRidges(p.width, p.height, p.data());
    for (uint8_t v : p.pixels) ASSERT_EQ(v, 0) << size;
  }
}

struct CornerCase {
  const char* name;
  std::vector<std::string> before;  // skeleton art, digits are labels
  std::vector<std::string> after;
};

TEST(RemoveSkeletonCorners, Cases) {
  const CornerCase cases[] = {
      {"L corner becomes a diagonal step", {"1....", "1....", "111.."}, {"1....", "1....", ".11.."}},
      {"middle of a T of three four-neighbours", {"111", ".1."}, {"1.1", ".1."}},
      {"diagonal steps are kept", {"1..", ".1.", "..1"}, {"1..", ".1.", "..1"}},
      {"labels survive and count as set", {"3....", "5....", ".95.."}, {"3....", "5....", ".95.."}},
      {"a labelled L corner is cleared", {"3....", "1....", "115.."}, {"3....", "1....", ".15.."}},
  };
  for (const CornerCase& c : cases) {
    Plane p = kivtest::Skeleton(c.before);
    RemoveSkeletonCorners(p.width, p.height, 8, 8, p.width - 8, p.height - 8, p.data());
    EXPECT_EQ(Joined(ArtOf(p)), Joined(c.after)) << c.name;
  }
}

TEST(RemoveSkeletonCorners, OnlyTheWindowChanges) {
  Plane p = kivtest::Skeleton({"1....", "1....", "111..", ".....", "1....", "1....", "111.."});
  // Window covering the lower L only.
  RemoveSkeletonCorners(p.width, p.height, 10, 14, 15, 17, p.data());
  EXPECT_EQ(Joined(ArtOf(p)), Joined({"1....", "1....", "111..", ".....", "1....", "1....", ".11.."}));
}

}  // namespace
}  // namespace kiv
