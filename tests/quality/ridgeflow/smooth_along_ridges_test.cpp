// Smoothing along the ridges: the defining cases, and agreement of the fast paths with a plain
// pixel-by-pixel evaluation (every tap tested against the image) on random images of many sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "testkit/plane_views.h"
#include "quality/ridgeflow/line_kernel_table.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// The stage written out directly: every value from the unsmoothed image, every tap checked.
Plane ReferenceSmooth(int W, int H, const Plane& in, const Plane& coarse) {
  const int W2 = W / 2, H2 = H / 2;
  Plane out(in.size());
  auto inside = [&](int r, int c) { return r >= 0 && r < H && c >= 0 && c < W; };
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      const int ci = i / 2 < H2 ? i / 2 : H2 - 1, cj = j / 2 < W2 ? j / 2 : W2 - 1;
      int e = coarse[size_t(ci) * W2 + cj] & 0x7F;
      if (e == 120) e = 0;
      long sum = 0, wsum = 0;
      if (e > 120) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (inside(i + dy, j + dx)) {
              sum += in[size_t(i + dy) * W + j + dx];
              ++wsum;
            }
      } else {
        const LineKernel& k = kLineKernels[e];
        sum = long(k.centre) * in[size_t(i) * W + j];
        wsum = k.centre;
        for (int t = 0; t < k.count; ++t)
          for (int sign = -1; sign <= 1; sign += 2) {
            const int r = i + sign * k.dy[t], c = j + sign * k.dx[t];
            if (inside(r, c)) {
              sum += long(k.weight[t]) * in[size_t(r) * W + c];
              wsum += k.weight[t];
            }
          }
      }
      out[size_t(i) * W + j] = uint8_t(sum / wsum);
    }
  }
  return out;
}

Plane Smooth(int W, int H, Plane work, const Plane& coarse) {
  std::vector<uint8_t> scratch(SmoothAlongRidgesScratchSize(W, H));
  SmoothAlongRidges(ViewOf(coarse, W / 2, H / 2), ViewOf(work, W, H), scratch.data());
  return work;
}

TEST(SmoothAlongRidges, MatchesThePlainEvaluationOnRandomImages) {
  std::mt19937 rng(5);
  const int sizes[][2] = {{388, 374}, {245, 372}, {64, 48}, {25, 17}, {13, 12},
                          {12, 13},   {31, 30},   {8, 8},   {3, 2}};
  // Short runs of one code (single cells, pairs) and long runs (several cells of one kernel in a
  // row, as in real direction planes, which are smoothed several pixels at a time), mixed with
  // 127 (often in long runs too) and flags.
  struct Layout {
    int change;     // a new code starts with probability 1 / change per cell
    int undefined;  // ... and is 127 with probability 1 / undefined
  };
  const Layout layouts[] = {{3, 128}, {12, 4}};
  for (const auto& size : sizes) {
    for (const Layout& layout : layouts) {
      const int W = size[0], H = size[1];
      Plane work(size_t(W) * H), coarse(size_t(W / 2) * (H / 2));
      for (auto& v : work) v = uint8_t(rng());
      int code = 0;
      for (auto& v : coarse) {
        if (rng() % layout.change == 0)
          code = rng() % layout.undefined == 0 ? 127 : int(rng() % 128);
        v = uint8_t(rng() % 5 == 0 ? (code | 0x80) : code);
      }
      const Plane expected = ReferenceSmooth(W, H, work, coarse);
      for (VectorLevel level : UsableVectorLevels()) {
        const ScopedVectorLevel scope(level);
        EXPECT_EQ(Smooth(W, H, work, coarse), expected)
            << W << " x " << H << ", runs of about " << layout.change << ", "
            << VectorLevelName(level);
      }
    }
  }
}

TEST(SmoothAlongRidges, ConstantImageStaysConstantForEveryDirection) {
  const int W = 23, H = 19;
  for (int code : {0, 1, 15, 30, 31, 45, 59, 60, 61, 90, 119, 127, 255, 0x80 | 30}) {
    const Plane work(size_t(W) * H, 137), coarse(size_t(W / 2) * (H / 2), uint8_t(code));
    EXPECT_EQ(Smooth(W, H, work, coarse), work) << code;
  }
}

TEST(SmoothAlongRidges, HorizontalAndVerticalLinesAverageElevenPixels) {
  const int W = 40, H = 40;
  std::mt19937 rng(7);
  Plane work(size_t(W) * H);
  for (auto& v : work) v = uint8_t(rng());
  for (int code : {0, 60}) {
    const Plane coarse(size_t(W / 2) * (H / 2), uint8_t(code));
    const Plane out = Smooth(W, H, work, coarse);
    for (int i = 6; i < H - 6; ++i)
      for (int j = 6; j < W - 6; ++j) {
        int sum = 0;
        for (int d = -5; d <= 5; ++d)
          sum += code == 0 ? work[size_t(i) * W + j + d] : work[size_t(i + d) * W + j];
        ASSERT_EQ(out[size_t(i) * W + j], sum / 11) << code << " at " << j << "," << i;
      }
  }
}

TEST(SmoothAlongRidges, FlaggedCodeSmoothsLikeTheCode) {
  const int W = 30, H = 26;
  std::mt19937 rng(11);
  Plane work(size_t(W) * H);
  for (auto& v : work) v = uint8_t(rng());
  for (int code : {7, 44, 101}) {
    const Plane plain(size_t(W / 2) * (H / 2), uint8_t(code)),
        flagged(plain.size(), uint8_t(code | 0x80));
    EXPECT_EQ(Smooth(W, H, work, flagged), Smooth(W, H, work, plain)) << code;
  }
}

TEST(SmoothAlongRidges, NoDirectionTakesTheMeanOfTheNeighbourhoodInside) {
  const int W = 16, H = 14;
  Plane work(size_t(W) * H, 0);
  work[0] = 200;  // corner: mean over 4 pixels
  work[1] = 1;
  work[size_t(5) * W + 5] = 90;  // interior: over 9
  const Plane coarse(size_t(W / 2) * (H / 2), 127);
  const Plane out = Smooth(W, H, work, coarse);
  EXPECT_EQ(out[0], (200 + 1) / 4);
  EXPECT_EQ(out[size_t(4) * W + 4], 90 / 9);
  EXPECT_EQ(out[size_t(5) * W + 5], 90 / 9);
  EXPECT_EQ(out[size_t(7) * W + 7], 0);
}

// A bright row smoothed along vertical lines reaches the 5 rows on either side, each at
// 255 x 10201 / 112211; rows already smoothed are never read again, so it spreads no further.
TEST(SmoothAlongRidges, BrightRowSpreadsFiveRowsEachWayFromUnsmoothedValues) {
  const int W = 20, H = 40, bright = 20;
  Plane work(size_t(W) * H, 0);
  for (int j = 0; j < W; ++j) work[size_t(bright) * W + j] = 255;
  const Plane coarse(size_t(W / 2) * (H / 2), 60);
  const Plane out = Smooth(W, H, work, coarse);
  for (int i = 0; i < H; ++i) {
    const int expected = (i >= bright - 5 && i <= bright + 5) ? 255 * 10201 / 112211 : 0;
    for (int j = 0; j < W; ++j) ASSERT_EQ(out[size_t(i) * W + j], expected) << j << "," << i;
  }
}

}  // namespace
}  // namespace kiv
