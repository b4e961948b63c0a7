// The line kernel table: the listed kernels, centre weights and tap counts, the totals, the two
// symmetries, the tap layout, and that the table is exactly the sampling construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/line_kernel_table.h"

namespace kiv {
namespace {

using Tap = std::tuple<int, int, int>;  // dy, dx, weight

std::vector<Tap> Taps(int e) {
  const LineKernel& k = kLineKernels[e];
  std::vector<Tap> taps;
  for (int t = 0; t < k.count; ++t) taps.emplace_back(k.dy[t], k.dx[t], k.weight[t]);
  return taps;
}

// Taps of a kernel transformed by f (dy, dx) -> (dy', dx'), folded back into the stored half-plane
// and sorted.
template <typename F>
std::vector<Tap> Transformed(int e, F f) {
  std::vector<Tap> taps;
  for (auto [dy, dx, w] : Taps(e)) {
    auto [y, x] = f(dy, dx);
    if (!(y < 0 || (y == 0 && x < 0))) {
      y = -y;
      x = -x;
    }
    taps.emplace_back(y, x, w);
  }
  std::sort(taps.begin(), taps.end());
  return taps;
}

TEST(LineKernelTable, ListedKernels) {
  struct Listed {
    int e, centre;
    std::vector<Tap> taps;
  };
  const Listed listed[] = {
      {0, 10201, {{0, -5, 10201}, {0, -4, 10201}, {0, -3, 10201}, {0, -2, 10201}, {0, -1, 10201}}},
      {1,
       10139,
       {{-1, -5, 1317},
        {-1, -4, 1071},
        {-1, -3, 803},
        {-1, -2, 533},
        {-1, -1, 270},
        {-1, 0, 32},
        {0, -6, 24},
        {0, -5, 8848},
        {0, -4, 9133},
        {0, -3, 9400},
        {0, -2, 9671},
        {0, -1, 9934}}},
      {15,
       9523,
       {{-3, -5, 64},
        {-2, -5, 5968},
        {-2, -4, 7120},
        {-2, -3, 2896},
        {-2, -2, 72},
        {-1, -5, 386},
        {-1, -4, 3923},
        {-1, -3, 8144},
        {-1, -2, 8800},
        {-1, -1, 4645},
        {-1, 0, 759},
        {0, -2, 2171},
        {0, -1, 6396}}},
      {30,
       9343,
       {{-4, -4, 3106},
        {-4, -3, 2550},
        {-3, -4, 2550},
        {-3, -3, 9242},
        {-3, -2, 2550},
        {-2, -3, 2550},
        {-2, -2, 9343},
        {-2, -1, 2550},
        {-1, -2, 2550},
        {-1, -1, 9343},
        {-1, 0, 2550},
        {0, -1, 2550}}},
  };
  for (const Listed& l : listed) {
    EXPECT_EQ(kLineKernels[l.e].centre, l.centre) << l.e;
    EXPECT_EQ(Taps(l.e), l.taps) << l.e;
  }
}

TEST(LineKernelTable, CentreWeightsAndTapCounts) {
  const int centres[31] = {10201, 10139, 10073, 10017, 9957, 9909, 9863, 9811, 9771, 9727, 9685,
                           9653,  9613,  9581,  9553,  9523, 9501, 9471, 9449, 9433, 9413, 9399,
                           9381,  9367,  9357,  9349,  9339, 9331, 9329, 9323, 9343};
  const int counts[31] = {5,  12, 12, 12, 12, 12, 12, 11, 12, 12, 12, 12, 12, 12, 12, 13,
                          14, 13, 13, 13, 14, 13, 14, 15, 14, 14, 14, 14, 13, 12, 12};
  for (int e = 0; e <= 30; ++e) {
    EXPECT_EQ(kLineKernels[e].centre, centres[e]) << e;
    EXPECT_EQ(kLineKernels[e].count, counts[e]) << e;
  }
}

TEST(LineKernelTable, EveryKernelTotalsExactlyAndKeepsItsTapsInTheStoredHalfPlane) {
  for (int e = 0; e < kDirectionSteps; ++e) {
    const LineKernel& k = kLineKernels[e];
    ASSERT_GE(k.count, 5) << e;
    ASSERT_LE(k.count, 15) << e;
    int total = k.centre;
    for (int t = 0; t < k.count; ++t) {
      total += 2 * k.weight[t];
      EXPECT_GT(k.weight[t], 0) << e;
      EXPECT_TRUE(k.dy[t] < 0 || (k.dy[t] == 0 && k.dx[t] < 0)) << e << " tap " << t;
      EXPECT_LE(std::abs(k.dy[t]), 6) << e;
      EXPECT_LE(std::abs(k.dx[t]), 6) << e;
      if (t > 0) {
        EXPECT_LT(std::make_pair(k.dy[t - 1], k.dx[t - 1]), std::make_pair(k.dy[t], k.dx[t])) << e;
      }
    }
    EXPECT_EQ(total, 112211) << e;
  }
}

TEST(LineKernelTable, Symmetries) {
  for (int e = 0; e <= 60; ++e) {
    EXPECT_EQ(kLineKernels[60 - e].centre, kLineKernels[e].centre) << e;
    EXPECT_EQ(Taps(60 - e), Transformed(e, [](int dy, int dx) { return std::make_pair(dx, dy); }))
        << e;
  }
  for (int e = 1; e <= 119; ++e) {
    EXPECT_EQ(kLineKernels[kDirectionSteps - e].centre, kLineKernels[e].centre) << e;
    EXPECT_EQ(Taps(kDirectionSteps - e),
              Transformed(e, [](int dy, int dx) { return std::make_pair(dy, -dx); }))
        << e;
  }
}

// Directions 0..30 are the point counts of a 1111 x 101 grid of points 1/101 pixel apart covering
// the 11 x 1 line, turned by e x 1.5 degrees and given to the nearest pixel; a tap carries the
// count of its stored pixel.
TEST(LineKernelTable, SampledDirectionsAreThePointCountsOfTheTurnedLine) {
  for (int e = 0; e <= 30; ++e) {
    const double theta = e * 1.5 * 3.14159265358979323846 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    std::map<std::pair<int, int>, int> counts;
    for (int i = 0; i < 1111; ++i) {
      const double u = (i - 555) / 101.0;
      for (int j = 0; j < 101; ++j) {
        const double v = (j - 50) / 101.0;
        volatile double uc = u * c, vs = v * s, us = u * s, vc = v * c;  // no fused multiply-add
        const int x = int(std::floor(uc - vs + 0.5)), y = int(std::floor(us + vc + 0.5));
        ++counts[{y, x}];
      }
    }
    EXPECT_EQ(counts[std::make_pair(0, 0)], kLineKernels[e].centre) << e;
    std::vector<Tap> expected;
    for (const auto& [at, n] : counts)
      if (at.first < 0 || (at.first == 0 && at.second < 0))
        expected.emplace_back(at.first, at.second, n);
    EXPECT_EQ(Taps(e), expected) << e;
  }
}

}  // namespace
}  // namespace kiv
