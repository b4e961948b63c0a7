// The decoder's row kernels at the edges of their ranges: dequantized indices of either sign
// and zero, in 32 and in 16 bits, and pixels around 0 and 255 (values that are not numbers or
// infinite included), each vector level against the one-value rules, over rows of every length up
// to a few vectors so that the vector loops and their remainders both meet every value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "testkit/vector_levels.h"
#include "wsq/codec/dequantize_row.h"
#include "wsq/codec/write_pixels.h"

namespace {

TEST(WsqDecoderKernels, OneValueRules) {
  // C = 0.44, Q = 2, Z/2 = 1.
  EXPECT_EQ(kiv::DequantizeIndex(0, 0.44, 2.0, 1.0), 0.0);
  EXPECT_EQ(kiv::DequantizeIndex(2, 0.44, 2.0, 1.0), (2.0 - 0.44) * 2.0 + 1.0);
  EXPECT_EQ(kiv::DequantizeIndex(-2, 0.44, 2.0, 1.0), (-2.0 + 0.44) * 2.0 - 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    uint8_t pixel;
  } kPixels[] = {{0.0, 128},   {-128.0, 0}, {-128.6, 0}, {127.0, 255}, {127.6, 255}, {126.49, 254},
                 {-127.01, 0}, {-127.0, 1}, {nan, 0},    {inf, 255},   {-inf, 0}};
  for (const auto& c : kPixels) EXPECT_EQ(kiv::PixelOf(c.value, 127.5, 1.0), c.pixel) << c.value;
}

TEST(WsqDecoderKernels, VectorLevelsAgreeWithTheRules) {
  const int32_t kIndices[] = {0,     1,      -1,    2,      -2, 73,    -73,    255, -256,
                              65535, -65535, 32767, -32768, 0,  32768, -32769, 0,   0,
                              7,     0,      0,     -9,     0,  0,     0};
  const double kBins[][3] = {{0.44, 2.0, 1.0}, {0.0, 0.37, 0.2}, {0.5, 1e-3, 0.0}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {-0.0, nan, inf, -inf};
  for (double edge : {-127.5, 127.5, 0.0}) {
    for (double v : {std::nextafter(edge, -1e9), edge, std::nextafter(edge, 1e9), edge + 0.5})
      values.push_back(v);
  }
  for (int i = 0; i < 12; ++i) values.push_back(-300.0 + 55.37 * i);
  for (kiv::VectorLevel level : kiv::UsableVectorLevels()) {
    const char* name = kiv::VectorLevelName(level);
    const int kIndexCount = int(sizeof(kIndices) / sizeof(kIndices[0]));
    for (int start = 0; start < kIndexCount; ++start) {
      for (int length = 1; start + length <= kIndexCount; ++length) {
        for (const auto& bin : kBins) {
          std::vector<double> out(length, 9.0);
          kiv::DequantizeRowFor(level)(kIndices + start, length, bin[0], bin[1], bin[2],
                                       out.data());
          for (int i = 0; i < length; ++i) {
            const double expected =
                kiv::DequantizeIndex(kIndices[start + i], bin[0], bin[1], bin[2]);
            ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(double)), 0)
                << kIndices[start + i] << ", " << name;
          }
          // The same indices held in 16 bits (those that fit: the escapes beyond are 32-bit).
          std::vector<int16_t> narrow(length);
          for (int i = 0; i < length; ++i) {
            const int32_t p = kIndices[start + i];
            narrow[i] = int16_t(p > 32767 ? 32767 : p < -32768 ? -32768 : p);
          }
          std::vector<double> narrowOut(length, 9.0);
          kiv::DequantizeNarrowRowFor(level)(narrow.data(), length, bin[0], bin[1], bin[2],
                                             narrowOut.data());
          for (int i = 0; i < length; ++i) {
            const double expected = kiv::DequantizeIndex(narrow[i], bin[0], bin[1], bin[2]);
            ASSERT_EQ(std::memcmp(&narrowOut[i], &expected, sizeof(double)), 0)
                << narrow[i] << ", " << name;
          }
        }
      }
    }
    for (size_t start = 0; start < values.size(); ++start) {
      for (size_t length = 1; start + length <= values.size(); ++length) {
        std::vector<uint8_t> pixels(length, 7);
        kiv::WritePixelsFor(level)(values.data() + start, length, 127.5, 1.0, pixels.data());
        for (size_t i = 0; i < length; ++i) {
          ASSERT_EQ(pixels[i], kiv::PixelOf(values[start + i], 127.5, 1.0))
              << values[start + i] << ", " << name;
        }
      }
    }
  }
}

}  // namespace
