// The local statistics kernels on every vector level against the plain one: rows of every length
// around the vector widths, radii from 0 (one-pixel windows) to windows of 127 x 127, 128 x 128
// (clipped, the largest area with exact float reciprocals) and 129 x 129 (either side of it) and
// 201 x 201, windows clipped by thin images, and images at the extreme values and just below them
// (window sums one short of a multiple of the area, where a reciprocal a little too large would
// round up to the next quotient).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quality/orientation/compute_local_statistics.h"
#include "quality/orientation/compute_local_statistics_kernels.h"
#include "testkit/vector_levels.h"

namespace {

using kiv::LocalStatisticsKernels;
using kiv::VectorLevel;

TEST(LocalStatisticsKernels, EveryLevelAveragesLikeThePlainKernel) {
  struct Case {
    int w, h, r;
  };
  std::vector<Case> cases = {{1, 1, 8},       {1, 40, 8},     {2, 1, 1},       {40, 1, 8},
                             {9, 9, 0},       {70, 70, 31},   {70, 70, 32},    {130, 130, 63},
                             {128, 128, 100}, {130, 130, 64}, {201, 201, 100}, {100, 12, 8},
                             {388, 30, 8}};
  for (int w = 1; w <= 41; ++w) cases.push_back({w, 23, 8});
  std::mt19937 random(24);
  for (const Case& c : cases) {
    const size_t pixels = size_t(c.w) * c.h;
    for (int fill : {-1, 0, 255, 254}) {
      std::vector<uint8_t> image(pixels);
      for (uint8_t& v : image) v = fill < 0 ? uint8_t(random()) : uint8_t(fill);
      // 254: 255 with a few pixels one below.
      if (fill == 254) {
        for (uint8_t& v : image) v = random() % 40 == 0 ? 254 : 255;
      }
      std::vector<long long> scratch(kiv::ComputeLocalStatisticsScratchSize(c.w, c.h) / 8 + 1);
      std::vector<uint8_t> mean(pixels), deviation(pixels);
      const int r = kiv::EffectiveRadius(c.w, c.h, c.r);
      LocalStatisticsKernels::kPlain.compute(mean.data(), deviation.data(), image.data(), c.w, c.h,
                                             r, scratch.data());
      for (VectorLevel level : kiv::UsableVectorLevels()) {
        std::vector<uint8_t> m(pixels, 7), d(pixels, 7);
        kiv::KernelsFor<LocalStatisticsKernels>(level).compute(m.data(), d.data(), image.data(),
                                                               c.w, c.h, r, scratch.data());
        EXPECT_EQ(m, mean) << kiv::VectorLevelName(level) << ", " << c.w << " x " << c.h
                           << ", radius " << c.r << ", fill " << fill;
        EXPECT_EQ(d, deviation) << kiv::VectorLevelName(level) << ", " << c.w << " x " << c.h
                                << ", radius " << c.r << ", fill " << fill;
      }
    }
  }
}

}  // namespace
