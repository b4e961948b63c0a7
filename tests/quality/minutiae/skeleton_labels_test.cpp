// Skeleton labels, point angles, ending directions, ridge and branch traces, spur pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "quality/minutiae/skeleton_labels.h"
#include "skeleton_art.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using kivtest::ArtOf;
using kivtest::Joined;
using kivtest::LabelAll;
using kivtest::Plane;

struct LabelCase {
  const char* name;
  std::vector<std::string> skeleton;
  std::vector<std::string> labels;
};

TEST(LabelSkeleton, CrossingNumbers) {
  const LabelCase cases[] = {
      {"isolated pixel is removed", {"...", ".#.", "..."}, {"...", "...", "..."}},
      {"line: endings and ridge pixels", {"#####"}, {"31113"}},
      {"T: bifurcation", {"#####", "..#..", "..#.."}, {"31513", "..1..", "..3.."}},
      {"plus: crossing",
       {"..#..", "..#..", "#####", "..#..", "..#.."},
       {"..3..", "..1..", "31913", "..1..", "..3.."}},
      // The centre of a solid square has all eight neighbours set and is removed; pixels visited
      // after it (column by column) see it as cleared, (x0, y0+2) visited before it does not.
      {"solid square, visited column by column", {"###", "###", "###"}, {"331", "3.1", "311"}},
  };
  for (const LabelCase& c : cases) {
    Plane p = kivtest::Skeleton(c.skeleton);
    EXPECT_EQ(LabelSkeleton(8, 8, p.width - 8, p.height - 8, ViewOf(p, p.width, p.height)), 0);
    EXPECT_EQ(Joined(ArtOf(p)), Joined(c.labels)) << c.name;
  }
}

TEST(LabelSkeleton, RelabelsOnlyTheWindow) {
  Plane p = kivtest::Skeleton({"#####", ".....", "#####"});
  LabelSkeleton(8, 8, p.width - 8, 11, ViewOf(p, p.width, p.height));  // the first row only
  EXPECT_EQ(Joined(ArtOf(p)), Joined({"31113", ".....", "11111"}));
}

TEST(PointAngle, Degrees) {
  struct Case {
    int dx, dy, degrees;
  } const cases[] = {{0, 0, 0},    {1, 0, 0},      {1, 1, 45},  {0, 1, 87}, {0, -1, -87},
                     {-1, 0, 180}, {-1, -1, -135}, {0, 40, 90}, {2, 1, 25}, {-2, 1, 154}};
  for (const Case& c : cases) {
    EXPECT_EQ(PointAngle(20, 30, 20 + c.dx, 30 + c.dy), c.degrees) << c.dx << "," << c.dy;
  }
}

TEST(EndingDirection, Cases) {
  struct Case {
    int t, u, expected;
  } const cases[] = {{10, 30, 0},     {30, 10, 20},   {0, 40, 40},      {-15, 0, -15}, {0, 0, 0},
                     {-30, -10, -20}, {-10, 30, -20}, {170, -170, 170}, {-10, -30, 0}};
  for (const Case& c : cases) EXPECT_EQ(EndingDirection(c.t, c.u), c.expected) << c.t << "," << c.u;
}

struct Path {
  int xs[kPathCapacity] = {};
  int ys[kPathCapacity] = {};
  int n = 2;
  Path(int x0, int y0, int x1, int y1) {
    xs[0] = x0;
    ys[0] = y0;
    xs[1] = x1;
    ys[1] = y1;
  }
};

TEST(TraceRidge, StopsWhenFullAtAJunctionOrADeadEnd) {
  Plane line = kivtest::Skeleton({"####################"});
  LabelAll(&line);
  Path full(10, 10, 10, 10);
  EXPECT_EQ(TraceRidge(ViewOf(line, line.width, line.height), full.xs, full.ys, &full.n), 1);
  EXPECT_EQ(full.n, 13);
  for (int i = 2; i < 13; ++i) EXPECT_EQ(full.xs[i], 10 + i - 1);

  Plane fork = kivtest::Skeleton({"###########", "......#....", "......#....", "......#...."});
  LabelAll(&fork);
  ASSERT_EQ(fork.at(16, 10), kSkeletonBifurcation);
  Path toJunction(10, 10, 10, 10);
  EXPECT_EQ(TraceRidge(ViewOf(fork, fork.width, fork.height), toJunction.xs, toJunction.ys,
                       &toJunction.n),
            1);
  EXPECT_EQ(toJunction.n, 8);
  EXPECT_EQ(toJunction.xs[7], 16);
  EXPECT_EQ(toJunction.ys[7], 10);

  Plane lone = kivtest::Skeleton({"3"});
  Path dead(10, 10, 10, 10);
  EXPECT_EQ(TraceRidge(ViewOf(lone, lone.width, lone.height), dead.xs, dead.ys, &dead.n), 0);
}

TEST(TraceRidge, NeverKeepsAPointOnThePlanesOuterRing) {
  Plane p = kivtest::Skeleton({"1111113....."}, 0);
  Path path(6, 0, 6, 0);
  // Row 0 is the outer ring itself: the first step lands there and is dropped again.
  EXPECT_EQ(TraceRidge(ViewOf(p, p.width, p.height), path.xs, path.ys, &path.n), 0);
  EXPECT_EQ(path.n, 2);

  Plane q = kivtest::Skeleton({"............", "1111113.....", "............"}, 0);
  Path along(6, 1, 6, 1);
  EXPECT_EQ(TraceRidge(ViewOf(q, q.width, q.height), along.xs, along.ys, &along.n), 1);
  EXPECT_EQ(along.n, 7);  // the ending twice, then columns 5 .. 1; column 0 is dropped
  EXPECT_EQ(along.xs[6], 1);
}

TEST(TraceBranch, SkipsFourNeighboursOfThePreviousPoint) {
  // Bifurcation at (12, 12); its east branch continues diagonally, while the pixel north of the
  // bifurcation is also a neighbour of the branch's first pixel.
  Plane p = kivtest::Skeleton({"..#....", "..#....", "####...", "....#..", ".....#.", "......#"});
  LabelAll(&p);
  ASSERT_EQ(p.at(12, 12), kSkeletonBifurcation);
  Path branch(12, 12, 13, 12);
  EXPECT_EQ(TraceBranch(ViewOf(p, p.width, p.height), branch.xs, branch.ys, &branch.n), 1);
  EXPECT_EQ(branch.xs[2], 14);
  EXPECT_EQ(branch.ys[2], 13);
  EXPECT_EQ(branch.xs[branch.n - 1], 16);  // the far ending

  Path ridge(12, 12, 13, 12);
  TraceRidge(ViewOf(p, p.width, p.height), ridge.xs, ridge.ys, &ridge.n);
  EXPECT_EQ(ridge.xs[2], 12);  // an ordinary ridge trace turns into the north branch
  EXPECT_EQ(ridge.ys[2], 11);
}

TEST(TraceBranch, ReportsAReachedBifurcation) {
  Plane p = kivtest::Skeleton({"#########", "....#....", "....#....", "#########"});
  LabelAll(&p);
  ASSERT_EQ(p.at(14, 10), kSkeletonBifurcation);
  ASSERT_EQ(p.at(14, 13), kSkeletonBifurcation);
  Path stem(14, 10, 14, 11);
  EXPECT_EQ(TraceBranch(ViewOf(p, p.width, p.height), stem.xs, stem.ys, &stem.n), 2);
  EXPECT_EQ(stem.n, 4);
  EXPECT_EQ(stem.ys[3], 13);
}

// A long ridge with a spur of the given length (ending included) hanging from its middle.
Plane RidgeWithSpur(int spurLength) {
  std::vector<std::string> art(1 + spurLength, std::string(31, '.'));
  art[0] = std::string(31, '#');
  for (int i = 1; i <= spurLength; ++i) art[i][15] = '#';
  Plane p = kivtest::Skeleton(art);
  LabelAll(&p);
  return p;
}

TEST(PruneSpurs, SpurLengthsUnderBothParameterSets) {
  struct Case {
    int spurLength, stepLimit, removeBelow;
    bool erased;
  } const cases[] = {{3, 14, 6, true},  {4, 14, 6, true},  {5, 14, 6, false},  {6, 14, 6, false},
                     {6, 10, 10, true}, {8, 10, 10, true}, {9, 10, 10, false}, {1, 14, 6, true}};
  for (const Case& c : cases) {
    Plane p = RidgeWithSpur(c.spurLength);
    ASSERT_EQ(p.at(25, 10), kSkeletonBifurcation);
    PruneSpurs(8, 8, p.width - 8, p.height - 8, c.stepLimit, c.removeBelow,
               ViewOf(p, p.width, p.height));
    int spurPixels = 0;
    for (int i = 1; i <= c.spurLength; ++i) spurPixels += p.at(25, 10 + i) != 0;
    EXPECT_EQ(spurPixels, c.erased ? 0 : c.spurLength) << c.spurLength << " " << c.stepLimit;
    EXPECT_EQ(p.at(25, 10), c.erased ? kSkeletonRidge : kSkeletonBifurcation) << c.spurLength;
    EXPECT_EQ(p.at(10, 10), kSkeletonEnding);  // the long ridge's own endings stay
    EXPECT_EQ(p.at(40, 10), kSkeletonEnding);
  }
}

TEST(PruneSpurs, ShortSegmentsAndDeadEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
  } const cases[] = {
      {"five-pixel segment vanishes", {"31113"}, {"....."}},
      {"six-pixel segment stays", {"311113"}, {"311113"}},
      {"dead end keeps its last pixel", {"311"}, {"..1"}},
      {"lone ending vanishes", {"3"}, {"."}},
  };
  for (const auto& c : cases) {
    Plane p = kivtest::Skeleton(c.before);
    PruneSpurs(8, 8, p.width - 8, p.height - 8, 14, 6, ViewOf(p, p.width, p.height));
    EXPECT_EQ(Joined(ArtOf(p)), Joined(c.after)) << c.name;
  }
}

TEST(PruneSpurs, OnlyEndingsInsideTheWindow) {
  Plane p = kivtest::Skeleton({"31113", ".....", "31113"});
  PruneSpurs(8, 12, p.width - 8, 13, 14, 6, ViewOf(p, p.width, p.height));  // the third row only
  EXPECT_EQ(Joined(ArtOf(p)), Joined({"31113", ".....", "....."}));
}

// The labelling runs row by row, up to 62 pixels at a time from row masks, and falls back to the
// column by column visit when a pixel has eight set neighbours or a value that is not a label;
// on random planes of labels of many densities and sizes, and windows near and past the edges,
// it gives what the plain column by column visit gives.
TEST(LabelSkeleton, AgreesWithThePlainColumnVisit) {
  std::mt19937 random(31337);
  static const uint8_t kValues[] = {1, 1, 1, 3, 5, 9};
  for (int round = 0; round < 1000; ++round) {
    const int w = 3 + static_cast<int>(random() % (round < 800 ? 120 : 300)),
              h = 9 + static_cast<int>(random() % 40);
    const int density = static_cast<int>(random() % 100);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h, 0);
    for (uint8_t& v : plane) {
      if (static_cast<int>(random() % 100) < density) v = kValues[random() % 6];
    }
    if (round % 9 == 0) plane[random() % plane.size()] = round % 2 ? 2 : 128;  // not a label
    const int x0 = static_cast<int>(random() % (w + 10)) - 5,
              y0 = static_cast<int>(random() % (h + 10)) - 5;
    const int x1 = x0 + static_cast<int>(random() % (w + 10)),
              y1 = y0 + static_cast<int>(random() % (h + 10));
    std::vector<uint8_t> plain = plane;
    const int cx0 = std::max(x0, 2), cx1 = std::min(x1, w - 1), cy0 = std::max(y0, 8),
              cy1 = std::min(y1, h - 1);
    for (int x = cx0; x < cx1; ++x) {
      for (int y = cy0; y < cy1; ++y) {
        uint8_t* p = &plain[static_cast<size_t>(y) * w + x];
        if (*p == 0) continue;
        const int ring[8] = {p[w - 1] & 1,  p[w] & 1,  p[w + 1] & 1,  p[1] & 1,
                             p[-w + 1] & 1, p[-w] & 1, p[-w - 1] & 1, p[-1] & 1};
        int changes = 0;
        for (int i = 0; i < 8; ++i) changes += ring[i] != ring[(i + 1) % 8];
        *p = changes == 2 ? 3 : changes == 4 ? 1 : changes == 6 ? 5 : changes == 8 ? 9 : 0;
      }
    }
    LabelSkeleton(x0, y0, x1, y1, ViewOf(plane, w, h));
    ASSERT_EQ(plane, plain) << w << "x" << h << " round " << round;
  }
}

// Spur pruning written plainly: every pixel of the window column by column, every neighbour
// checked against the plane's bounds.
void PlainPruneSpurs(int w, int h, int x0, int y0, int x1, int y1, std::vector<uint8_t>* plane,
                     int stepLimit, int removeBelow) {
  static const int kDx[8] = {1, 0, -1, 0, 1, -1, -1, 1}, kDy[8] = {0, -1, 0, 1, -1, -1, 1, 1};
  std::vector<uint8_t>& p = *plane;
  auto at = [&](int x, int y) -> uint8_t& { return p[static_cast<size_t>(y) * w + x]; };
  for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y) {
      if (at(x, y) != 3) continue;
      std::vector<int> xs = {x, x}, ys = {y, y};
      int count = 2;
      bool stopped = false;
      for (int step = 0; step < stepLimit; ++step) {
        const int px = xs[count - 2], py = ys[count - 2], cx = xs[count - 1], cy = ys[count - 1];
        int i = 0;
        for (; i < 8; ++i) {
          const int nx = cx + kDx[i], ny = cy + kDy[i];
          if (nx >= 0 && ny >= 0 && nx < w && ny < h && at(nx, ny) != 0 && !(nx == px && ny == py))
            break;
        }
        if (i == 8) {
          --count;
          stopped = true;
          break;
        }
        xs.resize(count + 1);
        ys.resize(count + 1);
        xs[count] = cx + kDx[i];
        ys[count] = cy + kDy[i];
        if (at(xs[count], ys[count]) > 1) {
          stopped = true;
          break;
        }
        ++count;
      }
      if (!stopped && count == static_cast<int>(xs.size())) continue;  // used up the steps
      if (count >= removeBelow) continue;
      uint8_t& stop = at(xs[count], ys[count]);
      stop = stop == 3 ? 0 : stop == 5 ? 1 : stop == 9 ? 5 : stop;
      for (int i = count - 1; i >= 1; --i) at(xs[i], ys[i]) = 0;
    }
  }
}

// The pruning finds its endings through row masks and skips columns without any; on random
// labelled skeletons of many sizes, windows near and past the edges, and both parameter sets, it
// must change the plane exactly as the plain version does.
TEST(PruneSpurs, AgreesWithThePlainVersion) {
  std::mt19937 random(2024);
  static const uint8_t kLabels[] = {0, 0, 0, 0, 0, 1, 1, 1, 3, 3, 5, 9};
  for (int round = 0; round < 600; ++round) {
    const int w = 1 + static_cast<int>(random() % 150), h = 1 + static_cast<int>(random() % 40);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
    for (uint8_t& v : plane) v = kLabels[random() % 12];
    const int x0 = static_cast<int>(random() % (w + 20)) - 10,
              y0 = static_cast<int>(random() % (h + 20)) - 10;
    const int x1 = x0 + static_cast<int>(random() % 140), y1 = y0 + static_cast<int>(random() % 30);
    const bool longWalks = round % 2 == 1;
    std::vector<uint8_t> plain = plane;
    PruneSpurs(x0, y0, x1, y1, longWalks ? 10 : 14, longWalks ? 10 : 6, ViewOf(plane, w, h));
    PlainPruneSpurs(w, h, x0, y0, x1, y1, &plain, longWalks ? 10 : 14, longWalks ? 10 : 6);
    ASSERT_EQ(plane, plain) << w << "x" << h << " round " << round;
  }
}

}  // namespace
}  // namespace kiv
