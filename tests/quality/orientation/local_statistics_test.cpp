// Local statistics (checked against their definition, window by window) and pixel classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "quality/orientation/classify_pixels.h"
#include "quality/orientation/compute_local_statistics.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// The mean over the clipped window, and the mean distance of each window pixel from its own mean.
void Definition(const Plane& image, int w, int h, int r, Plane* mean, Plane* deviation) {
  auto window = [&](int x, int y, auto f) {
    int n = 0;
    for (int v = std::max(0, y - r); v <= std::min(h - 1, y + r); ++v) {
      for (int u = std::max(0, x - r); u <= std::min(w - 1, x + r); ++u) {
        f(v * w + u);
        ++n;
      }
    }
    return n;
  };
  mean->assign(image.size(), 0);
  deviation->assign(image.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      long long s = 0;
      const int n = window(x, y, [&](int i) { s += image[i]; });
      (*mean)[y * w + x] = static_cast<uint8_t>(s / n);
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      long long s = 0;
      const int n = window(x, y, [&](int i) { s += std::abs(image[i] - (*mean)[i]); });
      (*deviation)[y * w + x] = static_cast<uint8_t>(s / n);
    }
  }
}

TEST(ComputeLocalStatistics, MatchesTheWindowDefinition) {
  struct Case {
    int w, h, r;
  };
  // Windows larger than the image, a radius of 0, the driver's radius on small and odd sizes.
  const Case cases[] = {{1, 1, 8},   {5, 3, 8},   {7, 30, 2},  {24, 24, 8},
                        {33, 19, 0}, {61, 47, 8}, {40, 9, 100}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", radius " << c.r);
    Plane image(static_cast<size_t>(c.w) * c.h);
    for (auto& v : image) v = static_cast<uint8_t>(rng() % 256);
    Plane mean(image.size()), deviation(image.size()), expectedMean, expectedDeviation;
    std::vector<long long> scratch(ComputeLocalStatisticsScratchSize(c.w, c.h) / 8 + 1);
    ComputeLocalStatistics(ViewOf(image, c.w, c.h), c.r, ViewOf(mean, c.w, c.h),
                           ViewOf(deviation, c.w, c.h), scratch.data());
    Definition(image, c.w, c.h, c.r, &expectedMean, &expectedDeviation);
    EXPECT_EQ(mean, expectedMean);
    EXPECT_EQ(deviation, expectedDeviation);
  }
}

TEST(ComputeLocalStatistics, UniformImageAndCornerWindow) {
  Plane image(20 * 20, 90);
  image[0] = 90 + 81;  // the corner's window has 9 x 9 pixels: its mean rises by exactly 1
  Plane mean(image.size()), deviation(image.size());
  std::vector<long long> scratch(ComputeLocalStatisticsScratchSize(20, 20) / 8 + 1);
  ComputeLocalStatistics(ViewOf(image, 20, 20), 8, ViewOf(mean, 20, 20), ViewOf(deviation, 20, 20),
                         scratch.data());
  EXPECT_EQ(mean[0], 91);
  EXPECT_EQ(mean[19 * 20 + 19], 90);
  EXPECT_EQ(deviation[19 * 20 + 19], 0);
}

TEST(ClassifyPixels, ThresholdsOfBothBranches) {
  struct Case {
    uint8_t mean, deviation;
    int threshold;
    uint8_t expected;
  };
  const Case cases[] = {
      {200, 4, 255, 2},   {200, 5, 255, 1},  {200, 16, 255, 1},  {200, 17, 255, 0},
      {255, 0, 255, 2},   {100, 0, 100, 2},  // a mean equal to the threshold is not bright
      {101, 7, 100, 254}, {101, 8, 100, 64}, {101, 19, 100, 64}, {101, 20, 100, 0},
      {50, 3, 100, 2},    {50, 16, 100, 1},
  };
  for (const Case& c : cases) {
    uint8_t cls = 99;
    ClassifyPixels(ConstPlaneView{&c.mean, 1, 1}, ConstPlaneView{&c.deviation, 1, 1}, c.threshold,
                   PlaneView{&cls, 1, 1});
    EXPECT_EQ(cls, c.expected) << int(c.mean) << "/" << int(c.deviation) << " T " << c.threshold;
  }
}

}  // namespace
}  // namespace kiv
