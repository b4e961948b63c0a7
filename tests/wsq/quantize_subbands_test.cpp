// The quantization of one coefficient at the edges of its bins, and the row kernels of every
// vector level against it: rows of short lengths and about the 64 indices of a mask word, so
// that the four-at-a-time path, its zero-bin shortcut, the remainder and the non-zero masks all
// meet the boundary values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "testkit/vector_levels.h"
#include "wsq/codec/quantize_subbands.h"

namespace {

using kiv::QuantizeCoefficient;

TEST(WsqQuantize, IndexAtTheEdgesOfTheBins) {
  // Q = 2, Z/2 = 1: the zero bin is |a| <= 1, bin p >= 1 is 1 + 2 (p - 1) < a <= 1 + 2 p.
  const struct {
    double a;
    int32_t index;
  } kCases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.0, 0},
      {-1.0, 0},
      {1.0 + DBL_EPSILON, 1},
      {-1.0 - DBL_EPSILON, -1},
      {2.9999, 1},
      {3.0, 2},
      {-3.0, -2},
      {5.5, 3},
      {1.0 + 2 * 65533.0, 65534},
      {1.0 + 2 * 65533.5, 65534},
      {1.0 + 2 * 65534.0, 65535},
      {1e9, 65535},
      {-1e300, -65535},
  };
  for (const auto& c : kCases) EXPECT_EQ(QuantizeCoefficient(c.a, 2.0, 1.0), c.index) << c.a;
}

TEST(WsqQuantize, RowKernelsAgreeWithTheCoefficientRule) {
  const double kBins[][2] = {{2.0, 1.0}, {0.37, 0.222}, {1e-3, 5e-4}, {17.0, 0.0}};
  for (const auto& bin : kBins) {
    const double q = bin[0];
    const double half = bin[1];
    // Boundaries of the zero bin and of bins 1, 2 and the largest, a step either side, mixed
    // with values well inside the zero bin so that some groups of four fall wholly in it.
    std::vector<double> values;
    for (double edge : {half, half + q, half + 2 * q, half + 65533 * q, half + 65534 * q}) {
      for (double v : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e308)}) {
        values.push_back(v);
        values.push_back(-v);
      }
    }
    for (double v : {0.0, -0.0, 1e-300, half / 3, -half / 2, 1e300, -1e300}) values.push_back(v);
    // Rows longer than a mask word too, from repeated values.
    std::vector<double> repeated;
    for (int copy = 0; copy < 5; ++copy)
      repeated.insert(repeated.end(), values.begin(), values.end());
    for (size_t start = 0; start < values.size(); start += 5) {
      for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 13, 63, 64, 65, 127, 128, 131}) {
        if (start + length > repeated.size()) continue;
        const double* row = repeated.data() + start;
        for (kiv::VectorLevel level : kiv::UsableVectorLevels()) {
          std::vector<int32_t> indices(length, 7);
          std::vector<uint64_t> nonzero(3, ~uint64_t(0));
          kiv::QuantizeRowFor(level)(row, length, q, half, indices.data(), nonzero.data());
          for (int i = 0; i < length; ++i) {
            const int32_t expected = QuantizeCoefficient(row[i], q, half);
            const bool marked = (nonzero[i / 64] >> (i % 64) & 1) != 0;
            ASSERT_EQ(marked, expected != 0)
                << "a = " << row[i] << ", Q = " << q << ", " << kiv::VectorLevelName(level);
            if (expected != 0) {
              ASSERT_EQ(indices[i], expected)
                  << "a = " << row[i] << ", Q = " << q << ", " << kiv::VectorLevelName(level);
            }
          }
          // The last word's bits past the row are clear, and no word past it is written.
          const int words = (length + 63) / 64;
          if (length % 64 != 0) {
            EXPECT_EQ(nonzero[words - 1] >> (length % 64), 0u);
          }
          for (int w = words; w < 3; ++w) EXPECT_EQ(nonzero[w], ~uint64_t(0));
        }
      }
    }
  }
}

}  // namespace
