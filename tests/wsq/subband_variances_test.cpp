// The subband variances against each window summed on its own, coefficient by coefficient in
// row order: the same bits, for sizes whose subbands of a split differ in width and height, for
// the central windows (large coefficients) and the whole subbands (small coefficients, or a
// small image whose lowest subbands' windows are too small to have a variance).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/subband_variances.h"

namespace {

double OneWindow(const std::vector<double>& plane, int stride, int x, int y, int w, int h) {
  long n = long(w) * long(h);
  if (n < 2) return 0.0;
  double sum = 0.0;
  double squares = 0.0;
  for (int row = 0; row < h; ++row) {
    for (int i = 0; i < w; ++i) {
      const double c = plane[size_t(y + row) * stride + x + i];
      sum += c;
      squares += c * c;
    }
  }
  return (squares - sum * sum / double(n)) / double(n - 1);
}

TEST(WsqSubbandVariances, SameBitsAsEachWindowOnItsOwn) {
  const int sizes[][2] = {{17, 17}, {40, 33}, {97, 131}, {388, 374}};
  bool sawWhole = false;
  bool sawCentral = false;
  for (const auto& size : sizes) {
    const int width = size[0];
    const int height = size[1];
    kiv::WsqGeometry g;
    kiv::ComputeSubbandGeometry(width, height, &g);
    for (double spread : {0.5, 400.0}) {  // whole subbands, central windows
      std::mt19937 random(uint32_t(width * 7 + height));
      std::uniform_real_distribution<double> value(-spread, spread);
      std::vector<double> plane(size_t(width) * height);
      for (double& c : plane) c = value(random);
      double variance[kiv::kWsqCodedSubbands];
      kiv::ComputeSubbandVariances(plane.data(), g, variance);
      double lowest = 0.0;
      double expected[kiv::kWsqCodedSubbands];
      for (int k = 0; k < kiv::kWsqCodedSubbands; ++k) {
        const kiv::WsqRect& s = g.subbands[k];
        expected[k] = OneWindow(plane, width, s.x + s.width / 8, s.y + (9 * s.height) / 32,
                                (3 * s.width) / 4, (7 * s.height) / 16);
        if (k < 4) lowest += expected[k];
      }
      const bool whole = lowest < 20000.0;
      (whole ? sawWhole : sawCentral) = true;
      for (int k = 0; k < kiv::kWsqCodedSubbands && whole; ++k) {
        const kiv::WsqRect& s = g.subbands[k];
        expected[k] = OneWindow(plane, width, s.x, s.y, s.width, s.height);
      }
      for (int k = 0; k < kiv::kWsqCodedSubbands; ++k) {
        EXPECT_EQ(std::memcmp(&variance[k], &expected[k], sizeof(double)), 0)
            << width << "x" << height << ", subband " << k << ": " << variance[k] << " against "
            << expected[k] << (whole ? ", whole subbands" : ", central windows");
      }
    }
  }
  EXPECT_TRUE(sawWhole);
  EXPECT_TRUE(sawCentral);
}

}  // namespace
