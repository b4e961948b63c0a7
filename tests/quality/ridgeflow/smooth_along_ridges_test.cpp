// Smoothing along the ridges: the defining cases, and agreement of the fast paths with a plain
// pixel-by-pixel evaluation (every tap tested against the image) on random images of many sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/line_kernel_table.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
#include "quality/ridgeflow/smooth_along_ridges_kernels.h"
#include "quality/ridgeflow/smooth_along_ridges_tables.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// The stage written out directly: every value from the unsmoothed image, every tap checked.
Plane ReferenceSmooth(int width, int height, const Plane& in, const Plane& coarse) {
  const int w2 = width / 2, h2 = height / 2;
  Plane out(in.size());
  auto inside = [&](int r, int c) { return r >= 0 && r < height && c >= 0 && c < width; };
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const int ci = i / 2 < h2 ? i / 2 : h2 - 1, cj = j / 2 < w2 ? j / 2 : w2 - 1;
      int e = coarse[size_t(ci) * w2 + cj] & 0x7F;
      if (e == kDirectionSteps) e = 0;
      long sum = 0, wsum = 0;
      if (e > kDirectionSteps) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (inside(i + dy, j + dx)) {
              sum += in[size_t(i + dy) * width + j + dx];
              ++wsum;
            }
      } else {
        const LineKernel& k = kLineKernels[e];
        sum = long(k.centre) * in[size_t(i) * width + j];
        wsum = k.centre;
        for (int t = 0; t < k.count; ++t)
          for (int sign = -1; sign <= 1; sign += 2) {
            const int r = i + sign * k.dy[t], c = j + sign * k.dx[t];
            if (inside(r, c)) {
              sum += long(k.weight[t]) * in[size_t(r) * width + c];
              wsum += k.weight[t];
            }
          }
      }
      out[size_t(i) * width + j] = uint8_t(sum / wsum);
    }
  }
  return out;
}

Plane Smooth(int width, int height, Plane work, const Plane& coarse) {
  std::vector<uint8_t> scratch(SmoothAlongRidgesScratchSize(width, height));
  SmoothAlongRidges(ViewOf(coarse, width / 2, height / 2), ViewOf(work, width, height),
                    scratch.data());
  return work;
}

TEST(SmoothAlongRidges, MatchesThePlainEvaluationOnRandomImages) {
  std::mt19937 rng(5);
  // Among them images narrower than the two 6-pixel borders (no interior columns) and widths
  // whose interior holds groups of cells of every length with a few cells to spare.
  const int sizes[][2] = {{388, 374}, {245, 372}, {64, 48}, {25, 17}, {13, 12}, {12, 13}, {31, 30},
                          {8, 8},     {3, 2},     {3, 30},  {11, 29}, {29, 16}, {47, 18}};
  // Short runs of one code (single cells, pairs) and long runs (several cells of one kernel in a
  // row, as in real direction planes, which are smoothed several pixels at a time), mixed with
  // 127 (often in long runs too) and flags; and codes that drift by a few steps from cell to cell
  // (across 119 / 0 / 120 too), as real directions turn, whose nearby kernels are smoothed
  // together over the union of their taps.
  struct Layout {
    int change;     // a new code starts with probability 1 / change per cell
    int undefined;  // ... and is 127 with probability 1 / undefined
    int drift;      // otherwise the code moves by up to drift steps (mod 120)
  };
  const Layout layouts[] = {{3, 128, 0}, {12, 4, 0}, {40, 8, 3}, {16, 64, 6}};
  for (const auto& size : sizes) {
    for (const Layout& layout : layouts) {
      const int width = size[0], height = size[1];
      Plane work(size_t(width) * height), coarse(size_t(width / 2) * (height / 2));
      for (auto& v : work) v = uint8_t(rng());
      int code = 0;
      for (auto& v : coarse) {
        if (rng() % layout.change == 0)
          code = rng() % layout.undefined == 0 ? kNoDirection : int(rng() % 128);
        else if (layout.drift > 0 && code < kDirectionSteps)
          code = (code + kDirectionSteps + int(rng() % (2 * layout.drift + 1)) - layout.drift) %
                 kDirectionSteps;
        const int written = code == 0 && rng() % 2 == 0 ? kDirectionSteps : code;  // 120 is 0
        v = uint8_t(rng() % 5 == 0 ? (written | kBackgroundFlag) : written);
      }
      const Plane expected = ReferenceSmooth(width, height, work, coarse);
      for (VectorLevel level : UsableVectorLevels()) {
        const ScopedVectorLevel scope(level);
        EXPECT_EQ(Smooth(width, height, work, coarse), expected)
            << width << " x " << height << ", runs of about " << layout.change << ", drift "
            << layout.drift << ", " << VectorLevelName(level);
      }
    }
  }
}

// Cells whose codes lie within kSpanCodes steps (mod 120) are smoothed over the union of their
// kernels' taps, which must fit kSpanMaxTaps for every such window of codes.
// The kernel tables are built while compiling; built again at run time from the line kernels
// the library links (kLineKernels), they must agree field by field.
TEST(SmoothAlongRidges, TablesBuiltWhileCompilingMatchARunTimeBuild) {
  const auto lines = std::make_unique<KernelLineTable>(BuildKernelLineTable(kLineKernels));
  for (int e = 0; e < kDirectionSteps; ++e) {
    const KernelLines& a = kKernelLineTable.kernels[e];
    const KernelLines& b = lines->kernels[e];
    ASSERT_EQ(a.transposed, b.transposed) << e;
    ASSERT_EQ(a.count, b.count) << e;
    ASSERT_EQ(a.wide, b.wide) << e;
    ASSERT_EQ(a.reachRows, b.reachRows) << e;
    ASSERT_EQ(a.reachColumns, b.reachColumns) << e;
    for (int l = 0; l < kMaxLines; ++l) {
      ASSERT_EQ(a.lines[l].line, b.lines[l].line) << e << " " << l;
      ASSERT_EQ(a.lines[l].start, b.lines[l].start) << e << " " << l;
      for (int w = 0; w < 16; ++w) ASSERT_EQ(a.lines[l].weights[w], b.lines[l].weights[w]);
    }
  }
  const auto spans = std::make_unique<SpanKernelTable>(BuildSpanKernelTable(kLineKernels));
  for (int s = 0; s < kDirectionSteps; ++s) {
    const SpanKernel& a = kSpanKernelTable.spans[s];
    const SpanKernel& b = spans->spans[s];
    ASSERT_EQ(a.codes, b.codes) << s;
    ASSERT_EQ(a.count, b.count) << s;
    for (int t = 0; t < kSpanMaxTaps; ++t) {
      ASSERT_EQ(a.dy[t], b.dy[t]) << s << " " << t;
      ASSERT_EQ(a.dx[t], b.dx[t]) << s << " " << t;
    }
    for (int n = 0; n < kSpanPairs; ++n)
      for (int c = 0; c < kSpanCodes; ++c) ASSERT_EQ(a.pairs[n][c], b.pairs[n][c]) << s;
  }
}

TEST(SmoothAlongRidges, EveryWindowOfCodesSharesFewEnoughTaps) {
  for (int s = 0; s < kDirectionSteps; ++s) {
    std::vector<std::pair<int, int>> taps;
    for (int c = 0; c < kSpanCodes; ++c) {
      const LineKernel& k = kLineKernels[(s + c) % kDirectionSteps];
      for (int t = 0; t < k.count; ++t) taps.emplace_back(k.dy[t], k.dx[t]);
    }
    std::sort(taps.begin(), taps.end());
    taps.erase(std::unique(taps.begin(), taps.end()), taps.end());
    EXPECT_LE(int(taps.size()), kSpanMaxTaps) << "codes " << s << " .. " << s + kSpanCodes - 1;
  }
}

TEST(SmoothAlongRidges, ConstantImageStaysConstantForEveryDirection) {
  const int width = 23, height = 19;
  for (int code :
       {0, 1, 15, 30, 31, 45, 59, 60, 61, 90, 119, int{kNoDirection}, 255, kBackgroundFlag | 30}) {
    const Plane work(size_t(width) * height, 137),
        coarse(size_t(width / 2) * (height / 2), uint8_t(code));
    EXPECT_EQ(Smooth(width, height, work, coarse), work) << code;
  }
}

TEST(SmoothAlongRidges, HorizontalAndVerticalLinesAverageElevenPixels) {
  const int width = 40, height = 40;
  std::mt19937 rng(7);
  Plane work(size_t(width) * height);
  for (auto& v : work) v = uint8_t(rng());
  for (int code : {0, 60}) {
    const Plane coarse(size_t(width / 2) * (height / 2), uint8_t(code));
    const Plane out = Smooth(width, height, work, coarse);
    for (int i = 6; i < height - 6; ++i)
      for (int j = 6; j < width - 6; ++j) {
        int sum = 0;
        for (int d = -5; d <= 5; ++d)
          sum += code == 0 ? work[size_t(i) * width + j + d] : work[size_t(i + d) * width + j];
        ASSERT_EQ(out[size_t(i) * width + j], sum / 11) << code << " at " << j << "," << i;
      }
  }
}

TEST(SmoothAlongRidges, FlaggedCodeSmoothsLikeTheCode) {
  const int width = 30, height = 26;
  std::mt19937 rng(11);
  Plane work(size_t(width) * height);
  for (auto& v : work) v = uint8_t(rng());
  for (int code : {7, 44, 101}) {
    const Plane plain(size_t(width / 2) * (height / 2), uint8_t(code)),
        flagged(plain.size(), uint8_t(code | kBackgroundFlag));
    EXPECT_EQ(Smooth(width, height, work, flagged), Smooth(width, height, work, plain)) << code;
  }
}

TEST(SmoothAlongRidges, NoDirectionTakesTheMeanOfTheNeighbourhoodInside) {
  const int width = 16, height = 14;
  Plane work(size_t(width) * height, 0);
  work[0] = 200;  // corner: mean over 4 pixels
  work[1] = 1;
  work[size_t(5) * width + 5] = 90;  // interior: over 9
  const Plane coarse(size_t(width / 2) * (height / 2), 127);
  const Plane out = Smooth(width, height, work, coarse);
  EXPECT_EQ(out[0], (200 + 1) / 4);
  EXPECT_EQ(out[size_t(4) * width + 4], 90 / 9);
  EXPECT_EQ(out[size_t(5) * width + 5], 90 / 9);
  EXPECT_EQ(out[size_t(7) * width + 7], 0);
}

// A bright row smoothed along vertical lines reaches the 5 rows on either side, each at
// 255 x 10201 / 112211; rows already smoothed are never read again, so it spreads no further.
TEST(SmoothAlongRidges, BrightRowSpreadsFiveRowsEachWayFromUnsmoothedValues) {
  const int width = 20, height = 40, bright = 20;
  Plane work(size_t(width) * height, 0);
  for (int j = 0; j < width; ++j) work[size_t(bright) * width + j] = 255;
  const Plane coarse(size_t(width / 2) * (height / 2), 60);
  const Plane out = Smooth(width, height, work, coarse);
  for (int i = 0; i < height; ++i) {
    const int expected = (i >= bright - 5 && i <= bright + 5) ? 255 * 10201 / 112211 : 0;
    for (int j = 0; j < width; ++j)
      ASSERT_EQ(out[size_t(i) * width + j], expected) << j << "," << i;
  }
}

}  // namespace
}  // namespace kiv
