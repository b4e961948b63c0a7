// Direction repair around singular points: the window of fine codes near each point, the
// circular-flow expectation and its bounds, and the repair around a core.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/repair_singular_directions.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

struct Planes {
  int w2, h2, bw, bh;
  Plane coarse, blockFine, blockCoarse, blockDifference;
  Planes(int w2, int h2, uint8_t coarseCode, uint8_t fineCode, uint8_t blockCoarseCode,
         uint8_t difference)
      : w2(w2), h2(h2), bw(w2 / 4), bh(h2 / 4) {
    coarse.assign(size_t(w2) * h2, coarseCode);
    blockFine.assign(size_t(bw) * bh, fineCode);
    blockCoarse.assign(size_t(bw) * bh, blockCoarseCode);
    blockDifference.assign(size_t(bw) * bh, difference);
  }
  void Repair(const SingularPointRecord& record) {
    Plane scratch(RepairSingularDirectionsScratchSize(w2, h2));
    RepairSingularDirections(ViewOf(blockFine, w2 / 4, h2 / 4), record, ViewOf(coarse, w2, h2),
                             ViewOf(blockCoarse, w2 / 4, h2 / 4),
                             ViewOf(blockDifference, w2 / 4, h2 / 4), scratch.data());
  }
  uint8_t& Cell(int x, int y) { return coarse[size_t(y) * w2 + x]; }
  uint8_t& Block(Plane& p, int x, int y) { return p[size_t(y) * bw + x]; }
};

SingularPointRecord Core(int x, int y) {
  SingularPointRecord r;
  r.coreX = x;
  r.coreY = y;
  return r;
}

TEST(RepairSingularDirections, AbsentPointsChangeNothing) {
  std::mt19937 rng(1);
  Planes p(60, 50, 0, 0, 0, 0);
  for (auto* plane : {&p.coarse, &p.blockFine, &p.blockCoarse, &p.blockDifference})
    for (auto& v : *plane) v = uint8_t(rng() % 121);
  const Planes before = p;
  SingularPointRecord partial;  // a point with one coordinate 0 is absent
  partial.coreX = 0;
  partial.coreY = 40;
  partial.invertedCoreX = 40;
  partial.leftDeltaY = 30;
  partial.rightDeltaX = 70;
  for (const SingularPointRecord& r : {SingularPointRecord(), partial}) {
    p.Repair(r);
    EXPECT_EQ(p.coarse, before.coarse);
    EXPECT_EQ(p.blockCoarse, before.blockCoarse);
    EXPECT_EQ(p.blockDifference, before.blockDifference);
  }
}

// Core at (100, 100): half-scale cells 35..64 in both directions and blocks 8..15 take the block
// fine code (no block has a direction difference, so the circular repair finds nothing).
TEST(RepairSingularDirections, FineCodesNearThePoint) {
  Planes p(100, 100, 50, 10, 50, 0);
  p.Repair(Core(100, 100));
  for (int y = 0; y < p.h2; ++y)
    for (int x = 0; x < p.w2; ++x) {
      const bool near = x >= 35 && x <= 64 && y >= 35 && y <= 64;
      ASSERT_EQ(p.Cell(x, y), near ? 10 : 50) << x << "," << y;
    }
  for (int by = 0; by < p.bh; ++by)
    for (int bx = 0; bx < p.bw; ++bx) {
      const bool near = bx >= 8 && bx <= 15 && by >= 8 && by <= 15;
      EXPECT_EQ(p.Block(p.blockCoarse, bx, by), near ? 10 : 50) << bx << "," << by;
    }
  // A fine code that is not a direction is not copied.
  Planes q(100, 100, 50, kNoDirection, 50, 0);
  q.Repair(Core(100, 100));
  EXPECT_EQ(q.coarse, Plane(q.coarse.size(), 50));
}

// width = 500: the window's last half-scale columns 248 and 249 have no block (62 block columns).
TEST(RepairSingularDirections, CellsBeyondTheLastBlockAreLeftUnchanged) {
  Planes p(250, 100, 50, 10, 50, 0);
  p.Repair(Core(490, 100));
  for (int y = 35; y <= 64; ++y) {
    EXPECT_EQ(p.Cell(229, y), 50);
    EXPECT_EQ(p.Cell(230, y), 10);
    EXPECT_EQ(p.Cell(247, y), 10);
    EXPECT_EQ(p.Cell(248, y), 50);
    EXPECT_EQ(p.Cell(249, y), 50);
  }
  for (int bx = 56; bx < p.bw; ++bx)
    EXPECT_EQ(p.Block(p.blockCoarse, bx, 10), bx >= 57 ? 10 : 50) << bx;
}

TEST(ExpectedCircularCode, DistanceAndAngleBounds) {
  struct Case {
    const char* what;
    int px, py, t, bx, by, expected;
  };
  // Block (10, 10) has its centre at (84, 84).
  const Case cases[] = {
      {"28 pixels to the left (784), 90 degrees from down", 112, 84, 60, 10, 10, 60},
      {"70 pixels to the left (4900)", 154, 84, 60, 10, 10, 60},
      {"4901 is too far", 154, 85, 60, 10, 10, 255},
      {"27 pixels (729) is too close", 111, 84, 60, 10, 10, 255},
      {"straight above the core: a horizontal ridge", 84, 124, 60, 10, 10, 0},
      {"straight below, along the reference direction", 84, 44, 60, 10, 10, 255},
      {"less than 90 degrees from the reference", 64, 44, 60, 10, 10, 255},
      {"up and to the right, reference up", 44, 124, 180, 10, 10, 255},
      {"down and to the left, reference up", 124, 44, 180, 10, 10, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpectedCircularCode(c.px, c.py, c.t, c.bx, c.by), c.expected) << c.what;
}

// Block (12, 7), 40 pixels straight above a core at (100, 100), expects code 0. With fine code 0
// and coarse code 30 (and its neighbours expecting too) the fine code replaces the coarse one in
// both planes and the difference becomes 255; a flagged fine code (128) folds to -8 and is copied
// as it stands.
TEST(RepairSingularDirections, CircularFlowAroundTheCore) {
  for (uint8_t fine : {uint8_t(0), uint8_t(kBackgroundFlag)}) {
    Planes p(100, 100, 30, fine, 30, 1);
    p.Repair(Core(100, 100));
    EXPECT_EQ(p.Block(p.blockCoarse, 12, 7), fine);
    EXPECT_EQ(p.Block(p.blockDifference, 12, 7), 255);
    for (int y = 28; y < 32; ++y)
      for (int x = 48; x < 52; ++x) EXPECT_EQ(p.Cell(x, y), fine) << x << "," << y;
    // Straight below the core (block (12, 17)): along the reference direction, no expectation.
    EXPECT_EQ(p.Block(p.blockCoarse, 12, 17), 30);
    EXPECT_EQ(p.Block(p.blockDifference, 12, 17), 1);
  }
  // A block whose direction difference is 0 has no expectation, and alone among its neighbours
  // (n = 1) a block is not repaired either.
  Planes p(100, 100, 30, 0, 30, 0);
  p.Block(p.blockDifference, 12, 7) = 1;
  p.Repair(Core(100, 100));
  EXPECT_EQ(p.Block(p.blockCoarse, 12, 7), 30);
  EXPECT_EQ(p.Block(p.blockDifference, 12, 7), 1);
}

}  // namespace
}  // namespace kiv
