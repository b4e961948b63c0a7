// Bifurcation clean-up cases and the block schedule of the skeleton repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "quality/minutiae/bridge_ridge_gaps.h"
#include "quality/minutiae/clean_bifurcations.h"
#include "quality/minutiae/repair_skeleton.h"
#include "quality/minutiae/skeleton_labels.h"
#include "quality/minutiae/thin_ridges.h"
#include "skeleton_art.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using kivtest::ArtOf;
using kivtest::Empty;
using kivtest::Joined;
using kivtest::LabelAll;
using kivtest::Plane;

void Set(Plane* p, const std::vector<std::pair<int, int>>& points, int dx = 0, int dy = 0) {
  for (auto [x, y] : points) p->at(x + dx, y + dy) = 1;
}

// Cleans the 8 x 8 block holding (x, y).
void CleanBlockAt(Plane* p, int x, int y) {
  const int x0 = x / 8 * 8, y0 = y / 8 * 8;
  CleanBifurcations(x0, y0, x0 + 8, y0 + 8, PlaneView{p->data(), p->width, p->height});
}

TEST(CleanBifurcations, EndingBesideABifurcationIsRemoved) {
  Plane p = Empty(60, 30);
  for (int x = 10; x <= 40; ++x) p.at(x, 12) = 1;
  p.at(26, 13) = 1;
  LabelAll(&p);
  ASSERT_EQ(p.at(26, 12), kSkeletonBifurcation);
  ASSERT_EQ(p.at(26, 13), kSkeletonEnding);
  CleanBlockAt(&p, 26, 12);
  EXPECT_EQ(p.at(26, 13), 0);
  EXPECT_EQ(p.at(26, 12), kSkeletonRidge);
}

TEST(CleanBifurcations, StemBetweenParallelRidgesIsRemoved) {
  Plane p = Empty(60, 30);
  for (int x = 10; x <= 40; ++x) p.at(x, 10) = p.at(x, 13) = 1;
  p.at(25, 11) = p.at(25, 12) = 1;
  LabelAll(&p);
  ASSERT_EQ(p.at(25, 10), kSkeletonBifurcation);
  ASSERT_EQ(p.at(25, 13), kSkeletonBifurcation);
  CleanBlockAt(&p, 25, 10);
  EXPECT_EQ(p.at(25, 11), 0);
  EXPECT_EQ(p.at(25, 12), 0);
  EXPECT_EQ(p.at(25, 10), kSkeletonRidge);
  EXPECT_EQ(p.at(25, 13), kSkeletonRidge);
  for (int x = 10; x <= 40; ++x) EXPECT_TRUE(p.at(x, 10) && p.at(x, 13)) << x;
}

// A small loop: the upper and lower branches of the bifurcation P meet again at Q. The upper one
// is longer and is removed except for its pixel next to Q, which becomes an ending.
TEST(CleanBifurcations, SmallLoopLosesItsLongerBranch) {
  Plane p = Empty(60, 30);
  const int px = 26, py = 13;
  const std::vector<std::pair<int, int>> upper = {{1, -1}, {2, -2}, {2, -3}, {3, -4},
                                                  {4, -3}, {4, -2}, {5, -1}};
  const std::vector<std::pair<int, int>> lower = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
  Set(&p, upper, px, py);
  Set(&p, lower, px, py);
  for (int i = -12; i <= 18; ++i) {
    if (i < 1 || i > 5) p.at(px + i, py) = 1;  // tails, P at i = 0 and Q at i = 6
  }
  LabelAll(&p);
  ASSERT_EQ(p.at(px, py), kSkeletonBifurcation);
  ASSERT_EQ(p.at(px + 6, py), kSkeletonBifurcation);
  CleanBlockAt(&p, px, py);
  for (size_t i = 0; i + 1 < upper.size(); ++i)
    EXPECT_EQ(p.at(px + upper[i].first, py + upper[i].second), 0) << i;
  EXPECT_EQ(p.at(px + 5, py - 1), kSkeletonEnding);
  for (auto [dx, dy] : lower) EXPECT_NE(p.at(px + dx, py + dy), 0);
  EXPECT_EQ(p.at(px, py), kSkeletonRidge);
  EXPECT_EQ(p.at(px + 6, py), kSkeletonBifurcation);  // still three branches, one of them the stub
}

// Two bifurcations side by side on a vertical ridge (a knot): the first, whose third branch
// starts at the second, is cleared with its 5 x 5 surroundings and the area is relabelled.
TEST(CleanBifurcations, KnotOfJunctionsIsCleared) {
  Plane p = Empty(60, 50);
  const int px = 26, py = 21;
  for (int y = 9; y <= 33; ++y) p.at(px, y) = 1;
  for (int x = px - 12; x < px; ++x) p.at(x, py) = 1;
  for (int x = px + 1; x <= px + 12; ++x) p.at(x, py + 1) = 1;
  LabelAll(&p);
  ASSERT_EQ(p.at(px, py), kSkeletonBifurcation);
  ASSERT_EQ(p.at(px, py + 1), kSkeletonBifurcation);
  CleanBlockAt(&p, px, py);
  for (int y = py - 2; y <= py + 2; ++y) {
    for (int x = px - 2; x <= px + 2; ++x) EXPECT_EQ(p.at(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(p.at(px, py - 3), kSkeletonEnding);
  EXPECT_EQ(p.at(px, py + 3), kSkeletonEnding);
  EXPECT_EQ(p.at(px - 3, py), kSkeletonEnding);
  EXPECT_EQ(p.at(px + 3, py + 1), kSkeletonEnding);
}

TEST(RemoveLoopBranch, ChoosesByLengthThenByNumber) {
  // Three paths from (20, 20); paths 1 and 2 end at the same pixel with equal counts: the higher
  // numbered one (2) is cut.
  Plane p = Empty(40, 40);
  int xs[3 * kPathCapacity] = {}, ys[3 * kPathCapacity] = {};
  const int counts[3] = {3, 5, 5};
  const int path0[3][2] = {{20, 20}, {19, 20}, {18, 20}};
  const int path1[5][2] = {{20, 20}, {21, 19}, {22, 19}, {23, 19}, {24, 20}};
  const int path2[5][2] = {{20, 20}, {21, 21}, {22, 21}, {23, 21}, {24, 20}};
  for (int i = 0; i < 3; ++i) {
    xs[i] = path0[i][0];
    ys[i] = path0[i][1];
  }
  for (int i = 0; i < 5; ++i) {
    xs[13 + i] = path1[i][0];
    ys[13 + i] = path1[i][1];
  }
  for (int i = 0; i < 5; ++i) {
    xs[26 + i] = path2[i][0];
    ys[26 + i] = path2[i][1];
  }
  for (int i = 0; i < 3 * kPathCapacity; ++i) {
    if (xs[i]) p.at(xs[i], ys[i]) = 7;
  }
  EXPECT_EQ(RemoveLoopBranch(xs, ys, counts, ViewOf(p, p.width, p.height)), 1);
  EXPECT_EQ(p.at(21, 21), 0);
  EXPECT_EQ(p.at(22, 21), 0);
  EXPECT_EQ(p.at(23, 21), 7);  // point n-2 stays
  EXPECT_EQ(p.at(20, 20), 1);
  EXPECT_EQ(p.at(24, 20), 1);
  EXPECT_EQ(p.at(22, 19), 7);  // the other branch is untouched

  const int apart[3] = {3, 5, 4};  // path 2 now ends at (23, 21): no two paths share their end
  Plane q = Empty(40, 40);
  EXPECT_EQ(RemoveLoopBranch(xs, ys, apart, ViewOf(q, q.width, q.height)), 0);
}

TEST(RepairSkeleton, WithoutEndingsOrJunctionsOnlyLabels) {
  Plane p = Empty(64, 64);
  for (int i = 16; i <= 40; ++i)
    p.at(i, 16) = p.at(i, 40) = p.at(16, i) = p.at(40, i) = 1;  // a closed square ring
  Plane labelled = p;
  LabelAll(&labelled);
  std::vector<uint8_t> scratch(RepairSkeletonScratchSize(8, 8), 0x5A);
  RepairSkeleton(ViewOf(p, p.width, p.height), scratch.data());
  EXPECT_EQ(p.pixels, labelled.pixels);
}

TEST(RepairSkeleton, OuterRingOfBlocksIsNeverRepaired) {
  // Width 45: blocks 0..4 across, block column 4 (pixels 32..39, interior up to 36) is outer.
  struct Case {
    int x;
    bool repaired;
  } const cases[] = {{16, true}, {32, false}};
  for (const Case& c : cases) {
    Plane p = Empty(45, 40);
    for (int x = c.x; x < c.x + 5; ++x)
      p.at(x, 20) = 1;  // a five-pixel segment: pruned when repaired
    std::vector<uint8_t> scratch(RepairSkeletonScratchSize(45 / 8, 40 / 8));
    RepairSkeleton(ViewOf(p, p.width, p.height), scratch.data());
    EXPECT_EQ(p.at(c.x, 20), c.repaired ? 0 : kSkeletonEnding) << c.x;
    EXPECT_EQ(p.at(c.x + 2, 20), c.repaired ? 0 : kSkeletonRidge) << c.x;
  }
}

TEST(RepairSkeleton, NullScratchOnlyLabels) {
  Plane p = Empty(48, 48);
  for (int x = 20; x < 25; ++x) p.at(x, 20) = 1;
  RepairSkeleton(ViewOf(p, p.width, p.height), nullptr);
  EXPECT_EQ(Joined(ArtOf(p, 20, 20, 5, 1)), Joined({"31113"}));
}

// The repair schedule written plainly: every block repair relabels its window and recounts the
// 3 x 3 blocks around it, and the next block is looked for over all blocks.
void PlainRepairSkeleton(int w, int h, std::vector<uint8_t>* plane) {
  const PlaneView view{plane->data(), w, h};
  const int bw = w / 8, bh = h / 8, ix1 = w - 8, iy1 = h - 8;
  LabelSkeleton(8, 8, ix1, iy1, view);
  if (bw < 3 || bh < 3 || ix1 <= 8 || iy1 <= 8) return;
  std::vector<int> counts(static_cast<size_t>(bw) * bh, 0);
  std::vector<bool> done(counts.size(), false);
  auto count = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if ((*plane)[static_cast<size_t>(y) * w + x] > 1) ++counts[(y / 8) * bw + x / 8];
      }
    }
  };
  count(8, 8, ix1, iy1);
  for (;;) {
    int best = 100, bx = -1, by = -1;
    for (int y = 1; y <= bh - 2; ++y) {
      for (int x = 1; x <= bw - 2; ++x) {
        const int c = counts[y * bw + x];
        if (!done[y * bw + x] && c >= 1 && c <= 99 && c < best) {
          best = c;
          bx = x;
          by = y;
        }
      }
    }
    if (bx < 0) return;
    const int x0 = 8 * bx, y0 = 8 * by, x1 = std::min(x0 + 8, ix1), y1 = std::min(y0 + 8, iy1);
    PruneSpurs(x0, y0, x1, y1, 14, 6, view);
    BridgeRidgeGaps(x0, y0, x1, y1, view);
    CleanBifurcations(x0, y0, x1, y1, view);
    PruneSpurs(x0, y0, x1, y1, 14, 6, view);
    BridgeRidgeGaps(x0, y0, x1, y1, view);
    LabelSkeleton(x0 - 10, y0 - 10, x1 + 10, y1 + 10, view);
    done[by * bw + bx] = true;
    for (int y = std::max(by - 1, 0); y <= std::min(by + 1, bh - 1); ++y) {
      for (int x = std::max(bx - 1, 0); x <= std::min(bx + 1, bw - 1); ++x) counts[y * bw + x] = 0;
    }
    count(std::max(8 * (bx - 1), 8), std::max(8 * (by - 1), 8), std::min(8 * (bx + 2), ix1),
          std::min(8 * (by + 2), iy1));
  }
}

// The schedule passes over relabelling and recounting where a repair changed nothing; on
// thinned random ridges and on random skeleton planes (junction knots, pixels with eight set
// neighbours, pixels in the frame) of many sizes, it must give the plane the plain schedule
// gives.
TEST(RepairSkeleton, AgreesWithThePlainSchedule) {
  std::mt19937 random(5150);
  for (int round = 0; round < 300; ++round) {
    const int w = 24 + static_cast<int>(random() % 180), h = 24 + static_cast<int>(random() % 120);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h, 200);
    if (round % 3 != 2) {
      // Ridges: bars of random thickness and slope, thinned.
      for (int n = 1 + static_cast<int>(random() % 30); n > 0; --n) {
        const int thick = 1 + static_cast<int>(random() % 5),
                  len = 5 + static_cast<int>(random() % 60);
        const bool across = random() % 2 == 0;
        int x = 8 + static_cast<int>(random() % (w - 16)),
            y = 8 + static_cast<int>(random() % (h - 16));
        for (int i = 0; i < len; ++i) {
          if (random() % 4 == 0) (across ? y : x) += random() % 2 ? 1 : -1;
          for (int t = 0; t < thick; ++t) {
            const int px = across ? x + i : x + t, py = across ? y + t : y + i;
            if (px >= 8 && px < w - 8 && py >= 8 && py < h - 8)
              plane[static_cast<size_t>(py) * w + px] = 0;
          }
        }
      }
      ThinRidges(ViewOf(plane, w, h));
    } else {
      const int density = 5 + static_cast<int>(random() % 40);
      for (uint8_t& v : plane) v = static_cast<int>(random() % 100) < density ? 1 : 0;
    }
    std::vector<uint8_t> plain = plane;
    std::vector<uint8_t> scratch(RepairSkeletonScratchSize(w / 8, h / 8), 0xC3);
    RepairSkeleton(ViewOf(plane, w, h), scratch.data());
    PlainRepairSkeleton(w, h, &plain);
    ASSERT_EQ(plane, plain) << w << "x" << h << " round " << round;
  }
}

}  // namespace
}  // namespace kiv
