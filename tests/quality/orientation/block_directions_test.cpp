// Block direction planes: reduction, smoothing and sector quantization.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/lookup_tables.h"
#include "quality/orientation/quantize_direction_sectors.h"
#include "quality/orientation/reduce_directions_to_blocks.h"
#include "quality/orientation/smooth_block_directions.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// Half plane 32 x 32 -> 8 x 8 blocks; inner blocks 1..6.
constexpr int kW2 = 32, kH2 = 32, kBw = 8, kBh = 8;

Plane Reduce(const Plane& half) {
  Plane block(kBw * kBh, 99);
  ReduceDirectionsToBlocks(ViewOf(half, kW2, kH2), ViewOf(block, kBw, kBh));
  return block;
}

bool Ring(int x, int y) { return x == 0 || y == 0 || x == kBw - 1 || y == kBh - 1; }

TEST(ReduceDirectionsToBlocks, UniformCodes) {
  struct Case {
    uint8_t half, block;
  };
  // 40: cx = -49, sy = 86, table 40, 119 - 40 = 79, block code 39. Odd codes give no vector:
  // cx = sy = 0 and the block code is 0.
  const Case cases[] = {{0, 0},    {20, 19},   {40, 39}, {60, 59},         {80, 79},
                        {100, 99}, {118, 118}, {31, 0},  {kNoDirection, 0}};
  for (const Case& c : cases) {
    const Plane block = Reduce(Plane(kW2 * kH2, c.half));
    for (int y = 0; y < kBh; ++y) {
      for (int x = 0; x < kBw; ++x) {
        ASSERT_EQ(block[y * kBw + x], Ring(x, y) ? kBackgroundFlag : c.block)
            << int(c.half) << " at " << x << "," << y;
      }
    }
  }
}

TEST(ReduceDirectionsToBlocks, FlagsWhenFlaggedCellsOutnumberHalfTheOthers) {
  struct Case {
    int flagged;
    uint8_t block;
  };
  // nf > n / 2: 20 vs 44 / 2 = 22 no; 21 vs 21 no; 22 vs 21 yes; 23 vs 20 yes; all 64: n = 0.
  const Case cases[] = {{20, 39},
                        {21, 39},
                        {22, kBackgroundFlag | 39},
                        {23, kBackgroundFlag | 39},
                        {64, kBackgroundFlag}};
  for (const Case& c : cases) {
    Plane half(kW2 * kH2, 40);
    // Block (2, 2) reads half columns and rows 6..13.
    for (int i = 0; i < c.flagged; ++i) half[(6 + i / 8) * kW2 + 6 + i % 8] = kBackgroundFlag | 40;
    EXPECT_EQ(Reduce(half)[2 * kBw + 2], c.block) << c.flagged;
  }
}

TEST(ReduceDirectionsToBlocks, WindowsAreClippedAtOddHalfPlanes) {
  // Block (1, 1) reads half columns and rows 2..9; row 9 lies outside a 9-row plane and is
  // skipped: 8 x 7 cells of code 20 give 19.
  const int w2 = 10, h2 = 9, bw = 3, bh = 3;
  Plane half(w2 * h2, kBackgroundFlag);
  for (int y = 2; y < h2; ++y) {
    for (int x = 2; x < w2; ++x) half[y * w2 + x] = 20;
  }
  Plane block(bw * bh, 99);
  ReduceDirectionsToBlocks(ViewOf(half, w2, h2), ViewOf(block, bw, bh));
  EXPECT_EQ(block, (Plane{kBackgroundFlag, kBackgroundFlag, kBackgroundFlag, kBackgroundFlag, 19,
                          kBackgroundFlag, kBackgroundFlag, kBackgroundFlag, kBackgroundFlag}));
}

// The reduction by its definition, block by block over the clipped 8 x 8 window.
Plane ReduceDefinition(const Plane& half, int w2, int h2, int bw, int bh) {
  Plane block(static_cast<size_t>(bw) * bh, kBackgroundFlag);
  for (int by = 1; by <= bh - 2; ++by) {
    for (int bx = 1; bx <= bw - 2; ++bx) {
      int sumCos = 0, sumSin = 0, n = 0, nf = 0;
      for (int y = 4 * by - 2; y <= std::min(h2 - 1, 4 * by + 5); ++y) {
        for (int x = 4 * bx - 2; x <= std::min(w2 - 1, 4 * bx + 5); ++x) {
          const int v = half[y * w2 + x];
          if (v & kBackgroundFlag) {
            ++nf;
            continue;
          }
          ++n;
          if ((v & 1) == 0 && v < kDirectionSteps) {
            sumCos += kCosine3[v];
            sumSin += kSine3[v];
          }
        }
      }
      if (n == 0) continue;
      const int cx = sumCos / (n * 100), sy = sumSin / (n * 100);
      int code = 0;
      if (cx != 0 || sy != 0) {
        int e = kArctangent128[std::abs(sy)][std::abs(cx)];
        if (cx < 0) e = 119 - e;
        if (sy < 0) e = 239 - e;
        code = e / 2;
      }
      if (nf > n / 2) code |= kBackgroundFlag;
      block[by * bw + bx] = static_cast<uint8_t>(code);
    }
  }
  return block;
}

TEST(ReduceDirectionsToBlocks, MatchesItsDefinition) {
  struct Case {
    int w2, h2, bw, bh;
  };
  // The estimator's proportions, windows clipped by a plane smaller than the blocks need, and
  // more block columns than the reduction sums at once.
  const Case cases[] = {
      {32, 32, 8, 8}, {97, 60, 24, 15}, {21, 13, 7, 5}, {1040, 12, 260, 3}, {12, 12, 2, 9}};
  std::mt19937 rng(29);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w2 << " x " << c.h2 << " -> " << c.bw << " x " << c.bh);
    Plane half(static_cast<size_t>(c.w2) * c.h2);
    // Runs of similar codes so that the averages do not all cancel, with flagged and odd bytes.
    int code = 0;
    for (auto& v : half) {
      if (rng() % 9 == 0) code = static_cast<int>(rng() % kDirectionSteps);
      const int r = static_cast<int>(rng() % 10);
      v = static_cast<uint8_t>(r == 0   ? kBackgroundFlag | code
                               : r == 1 ? kNoDirection
                               : r == 2 ? rng() % 256
                                        : code & ~1);
    }
    Plane block(static_cast<size_t>(c.bw) * c.bh, 99);
    ReduceDirectionsToBlocks(ViewOf(half, c.w2, c.h2), ViewOf(block, c.bw, c.bh));
    EXPECT_EQ(block, ReduceDefinition(half, c.w2, c.h2, c.bw, c.bh));
  }
}

TEST(SmoothBlockDirections, AveragesValidNeighboursFromTheStateBeforeTheStep) {
  // 5 x 3 blocks (inner blocks (1..3, 1)). Only (0, 1), on the ring, has a valid code: (1, 1)
  // takes its direction and loses its flag; (2, 1) sees no valid vector (the new code of (1, 1)
  // does not count) and stays flagged; 127 is left alone.
  // Rows 0 and 2 flagged background, row 1 as given.
  auto plane = [](std::initializer_list<int> middle) {
    Plane p(5 * 3, kBackgroundFlag);
    int x = 0;
    for (int v : middle) p[5 + x++] = static_cast<uint8_t>(v);
    return p;
  };
  Plane block =
      plane({30, kBackgroundFlag | 50, kBackgroundFlag | 30, kNoDirection, kBackgroundFlag});
  std::vector<int> scratch(SmoothBlockDirectionsScratchSize(5, 3) / sizeof(int));
  SmoothBlockDirections(1, ViewOf(block, 5, 3), scratch.data());
  EXPECT_EQ(block, plane({30, 30, kBackgroundFlag | 30, kNoDirection, kBackgroundFlag}));
}

TEST(SmoothBlockDirections, ALoneValidBlockKeepsItsOwnDirection) {
  for (uint8_t code : {0, 17, 40, 59, 60, 101, 119}) {
    Plane block(5 * 5, kBackgroundFlag | 10);
    block[2 * 5 + 2] = code;
    std::vector<int> scratch(SmoothBlockDirectionsScratchSize(5, 5) / sizeof(int));
    SmoothBlockDirections(1, ViewOf(block, 5, 5), scratch.data());
    EXPECT_EQ(block[2 * 5 + 2], code) << int(code);
    // Flagged inner neighbours with a valid code take the lone direction and lose their flag;
    // the ring is left alone.
    EXPECT_EQ(block[1 * 5 + 1], code);
    EXPECT_EQ(block[3 * 5 + 2], code);
    EXPECT_EQ(block[0], kBackgroundFlag | 10);
  }
}

TEST(SmoothBlockDirections, OpposingVectorsCancel) {
  // Codes 0 and 60 have doubled angles of 0 and 180 degrees, (8192, 0) and (-8192, 0): three of
  // each sum to (0, 0), and the block is flagged with its code kept.
  // The centre, flagged code 20, has no vector of its own.
  Plane block = {
      0,
      0,
      kBackgroundFlag,  //
      60,
      kBackgroundFlag | 20,
      60,  //
      0,
      60,
      kBackgroundFlag,
  };
  std::vector<int> scratch(SmoothBlockDirectionsScratchSize(3, 3) / sizeof(int));
  SmoothBlockDirections(1, ViewOf(block, 3, 3), scratch.data());
  EXPECT_EQ(block[4], kBackgroundFlag | 20);
  block = {0, 0, 0, 60, kBackgroundFlag | 20, 60, 0, 60, kBackgroundFlag};  // four against three:
                                                                            // code 0, unflagged
  SmoothBlockDirections(1, ViewOf(block, 3, 3), scratch.data());
  EXPECT_EQ(block[4], 0);
}

// The smoothing by its definition: for each inner block with a code (flagged or not), the mean of
// the doubled-angle vectors of the valid codes (below 120) in its window clipped at the plane,
// as they were before the step.
Plane SmoothDefinition(const Plane& before, int bw, int bh, int radius) {
  Plane after = before;
  for (int y = 1; y <= bh - 2; ++y) {
    for (int x = 1; x <= bw - 2; ++x) {
      uint8_t& cell = after[size_t(y) * bw + x];
      if ((cell & ~kBackgroundFlag) >= kDirectionSteps) continue;
      long long sumCos = 0, sumSin = 0;
      int count = 0;
      for (int v = std::max(0, y - radius); v <= std::min(bh - 1, y + radius); ++v) {
        for (int u = std::max(0, x - radius); u <= std::min(bw - 1, x + radius); ++u) {
          const int code = before[size_t(v) * bw + u];
          if (code >= kDirectionSteps) continue;
          sumCos += kCosine15[2 * code];
          sumSin += kSine15[2 * code];
          ++count;
        }
      }
      const int cx = count == 0 ? 0 : int(sumCos / count),
                sy = count == 0 ? 0 : int(sumSin / count);
      if (cx == 0 && sy == 0) {
        cell |= kBackgroundFlag;
      } else {
        cell = uint8_t(VectorAngle240(cx, sy) / 2);
      }
    }
  }
  return after;
}

TEST(SmoothBlockDirections, MatchesItsDefinition) {
  // Random codes, flagged codes, 127 and other bytes; radius 1 (the estimator's) and wider,
  // clipped windows.
  std::mt19937 rng(29);
  for (int radius : {0, 1, 2, 4}) {
    for (int bw : {3, 4, 9, 30}) {
      const int bh = 7;
      Plane block(size_t(bw) * bh);
      for (uint8_t& b : block) {
        const int r = int(rng() % 6);
        b = uint8_t(r == 0   ? kBackgroundFlag | rng() % 120
                    : r == 1 ? kNoDirection
                    : r == 2 ? rng() % 256
                             : rng() % 120);
      }
      const Plane expected = SmoothDefinition(block, bw, bh, radius);
      std::vector<int> scratch(SmoothBlockDirectionsScratchSize(bw, bh) / sizeof(int));
      SmoothBlockDirections(radius, ViewOf(block, bw, bh), scratch.data());
      EXPECT_EQ(block, expected) << bw << " x " << bh << ", radius " << radius;
    }
  }
}

TEST(QuantizeDirectionSectors, SectorBoundaries) {
  struct Case {
    uint8_t code, sector;
  };
  const Case cases[] = {{0, 0},    {7, 0},   {8, 1},   {22, 1},           {23, 2},
                        {60, 4},   {67, 4},  {68, 5},  {112, 7},          {113, 0},
                        {119, 0},  {120, 0}, {121, 8}, {kNoDirection, 8}, {kBackgroundFlag, 8},
                        {0x85, 8}, {255, 8}};
  Plane codes, expected;
  for (const Case& c : cases) {
    codes.push_back(c.code);
    expected.push_back(c.sector);
  }
  QuantizeDirectionSectors(ViewOf(codes, static_cast<int>(codes.size()), 1));
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace kiv
