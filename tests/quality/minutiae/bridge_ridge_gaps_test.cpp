// Gap bridging between facing ridge endings.
#include <gtest/gtest.h>

#include "quality/minutiae/bridge_ridge_gaps.h"
#include "quality/minutiae/skeleton_labels.h"
#include "skeleton_art.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using kivtest::ArtOf;
using kivtest::Joined;
using kivtest::Plane;

Plane Labelled(const std::vector<std::string>& art) {
  Plane p = kivtest::Skeleton(art);
  LabelSkeleton(8, 8, p.width - 8, p.height - 8, ViewOf(p, p.width, p.height));
  return p;
}

void BridgeAll(Plane* p) {
  BridgeRidgeGaps(8, 8, p->width - 8, p->height - 8, PlaneView{p->data(), p->width, p->height});
}

// Two collinear pieces of ten pixels on one row, with a gap of the given width.
std::vector<std::string> CollinearPieces(int gap) {
  return {std::string(10, '#') + std::string(gap, '.') + std::string(10, '#')};
}

TEST(BridgeRidgeGaps, CollinearGaps) {
  struct Case {
    int gap;
    bool joined;
  } const cases[] = {{1, true}, {6, true}, {9, true}, {10, false}, {14, false}};
  for (const Case& c : cases) {
    Plane p = Labelled(CollinearPieces(c.gap));
    BridgeAll(&p);
    const std::string row = ArtOf(p)[0];
    if (c.joined) {
      // Gap pixels and both former endings read 1; nothing is relabelled (the clean-up window
      // has zero height), so the outer endings keep their labels.
      EXPECT_EQ(row, "3" + std::string(18 + c.gap, '1') + "3") << c.gap;
    } else {
      EXPECT_EQ(row,
                "311111111"
                "3" +
                    std::string(c.gap, '.') +
                    "3"
                    "111111113")
          << c.gap;
    }
  }
}

TEST(BridgeRidgeGaps, RidgesRunningTheSameWayAreNotJoined) {
  // The ending at the end of the upper ridge and the one at the start of the lower ridge are
  // near each other, but both ridges run to the left.
  Plane p = Labelled({"##########.......", ".................", "......##########."});
  const Plane before = p;
  BridgeAll(&p);
  EXPECT_EQ(Joined(ArtOf(p)), Joined(ArtOf(before)));
}

// Facing endings at (19, 10) and (25, 12): the gap is bridged by a digital line; with a third
// ridge whose top pixel lies right below the line, away from both endings, it is not.
TEST(BridgeRidgeGaps, SlantedGapBesideAThirdRidgeIsNotBridged) {
  std::vector<std::string> art = {
      "##########..........",
      "....................",
      "...............#####",
  };
  Plane open = Labelled(art);
  BridgeAll(&open);
  EXPECT_EQ(Joined(ArtOf(open)),
            Joined({"31111111111.........", "...........111......", "..............111113"}));

  std::vector<std::string> withThird = art;
  withThird[2][12] = '#';
  for (int i = 0; i < 8; ++i) withThird.push_back(std::string(12, '.') + "#" + std::string(7, '.'));
  Plane blocked = Labelled(withThird);
  const Plane before = blocked;
  BridgeAll(&blocked);
  EXPECT_EQ(Joined(ArtOf(blocked)), Joined(ArtOf(before)));
}

TEST(BridgeRidgeGaps, AxisParallelGapBesideAThirdRidgeIsBridged) {
  std::vector<std::string> art = {"............#........", "............#........",
                                  "............#........", "##########.....##########"};
  for (std::string& row : art) row.resize(25, '.');
  Plane p = Labelled(art);
  ASSERT_EQ(p.at(22, 12), kSkeletonEnding);  // the third ridge ends right above the gap
  BridgeAll(&p);
  for (int x = 19; x <= 25; ++x) EXPECT_EQ(p.at(x, 13), kSkeletonRidge) << x;
}

// A faces two endings. The nearer one, K1, has a nearer partner of its own (C); the other, K2,
// names A as its best partner, so A is joined to K2.
TEST(BridgeRidgeGaps, JoinsTheCandidateThatNamesItsPartner) {
  // Relative to the origin (12, 13): A (0, 0) with its ridge to the left; K1 (4, 2) and K2
  // (6, -3) with ridges to the right; C (2, 3) with its ridge to the left.
  Plane p = kivtest::Empty(50, 40);
  const int ox = 20, oy = 15;
  auto piece = [&](int x, int y, int step) {
    for (int i = 0; i < 10; ++i) p.at(ox + x + step * i, oy + y) = 1;
  };
  piece(0, 0, -1);   // A
  piece(4, 2, +1);   // K1
  piece(6, -3, +1);  // K2
  piece(2, 3, -1);   // C
  LabelSkeleton(8, 8, p.width - 8, p.height - 8, ViewOf(p, p.width, p.height));
  const int ax = ox, ay = oy, k1x = ox + 4, k1y = oy + 2, k2x = ox + 6, k2y = oy - 3, cx = ox + 2,
            cy = oy + 3;
  ASSERT_EQ(p.at(ax, ay), kSkeletonEnding);
  ASSERT_EQ(IsMutualPartner(ViewOf(p, p.width, p.height), cx, cy, k1x, k1y), 1);  // C is K1's best
  ASSERT_EQ(IsMutualPartner(ViewOf(p, p.width, p.height), ax, ay, k1x, k1y), 0);  // so A is not
  ASSERT_EQ(IsMutualPartner(ViewOf(p, p.width, p.height), ax, ay, k2x, k2y), 1);  // A is K2's best
  BridgeAll(&p);
  EXPECT_NE(p.at(ax, ay), kSkeletonEnding);
  EXPECT_NE(p.at(k2x, k2y), kSkeletonEnding);
  EXPECT_NE(p.at(ox + 4, oy - 2), 0);  // a pixel of the drawn line
  // K1 and C were joined to each other in their own turn (K1 is C's best partner too).
  EXPECT_NE(p.at(k1x, k1y), kSkeletonEnding);
  EXPECT_NE(p.at(cx, cy), kSkeletonEnding);
}

TEST(DrawSkeletonLine, VisitsTheDigitalLine) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::string> expected;  // 8 x 4 region from (10, 10)
  } const cases[] = {
      {0, 0, 6, 2, {"11......", "..111...", ".....11.", "........"}},
      {6, 2, 0, 0, {"11......", "..111...", ".....11.", "........"}},  // same pixels either way
      {0, 3, 0, 0, {"1.......", "1.......", "1.......", "1......."}},
      {1, 0, 3, 3, {".1......", "..1.....", "..1.....", "...1...."}},
      {5, 1, 2, 1, {"........", "..1111..", "........", "........"}},
      {0, 3, 3, 0, {"...1....", "..1.....", ".1......", "1......."}},
  };
  for (const Case& c : cases) {
    Plane p = kivtest::Skeleton(std::vector<std::string>(4, "........"));
    DrawSkeletonLine(10 + c.x0, 10 + c.y0, 10 + c.x1, 10 + c.y1, ViewOf(p, p.width, p.height));
    EXPECT_EQ(Joined(ArtOf(p)), Joined(c.expected))
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(TouchesOtherRidge, Cases) {
  Plane p = kivtest::Skeleton({"1....", ".....", "..1..", "....."});
  // (11, 11) touches (10, 10) and (12, 12).
  EXPECT_TRUE(TouchesOtherRidge(ViewOf(p, p.width, p.height), 11, 11, 30, 30, 31, 31));
  EXPECT_FALSE(
      TouchesOtherRidge(ViewOf(p, p.width, p.height), 11, 11, 10, 10, 31, 31));  // A is a neighbour
  EXPECT_FALSE(
      TouchesOtherRidge(ViewOf(p, p.width, p.height), 11, 11, 30, 30, 12, 12));  // B is a neighbour
  EXPECT_FALSE(TouchesOtherRidge(ViewOf(p, p.width, p.height), 14, 13, 30, 30, 31,
                                 31));  // nothing set around
}

TEST(IsGapClear, AxisParallelAndSlantedGaps) {
  Plane p = kivtest::Skeleton({"1.....1", ".......", "...1...", "1.....1"});
  EXPECT_TRUE(IsGapClear(ViewOf(p, p.width, p.height), 10, 10, 16, 10));   // row, nothing on it
  EXPECT_TRUE(IsGapClear(ViewOf(p, p.width, p.height), 10, 10, 10, 13));   // column
  EXPECT_FALSE(IsGapClear(ViewOf(p, p.width, p.height), 10, 10, 16, 13));  // passes over (13, 12)
  Plane q = kivtest::Skeleton({"1.....1", ".......", ".......", "1..1..1"});
  EXPECT_FALSE(IsGapClear(ViewOf(q, q.width, q.height), 10, 13, 16, 13));  // (13, 13) on the row
}

}  // namespace
}  // namespace kiv
