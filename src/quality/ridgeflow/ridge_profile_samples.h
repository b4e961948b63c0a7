// The samples of two blocks' ridge profiles read side by side, for the vector profile kernels
// (internal to estimate_ridge_periods_sse2.cpp and _avx2.cpp).
#pragma once

#include <cstdint>

#include "quality/ridgeflow/estimate_ridge_periods_kernels.h"

namespace kiv {
// Internal linkage: the AVX2 file compiles this with AVX2 enabled.
namespace {

// Samples first .. first + 7 of block a into sa and of block b into sb, each the mean of its
// points, every offset read once for both blocks.
inline void SamplePairMeans(const uint8_t* a, const uint8_t* b, const int* offsets, int first,
                            int* sa, int* sb) {
  for (int i = 0; i < 8; ++i) {
    const int* o = offsets + (first + i) * kRidgeProfilePoints;
    int ta = 0, tb = 0;
    for (int m = 0; m < kRidgeProfilePoints; ++m) {
      ta += a[o[m]];
      tb += b[o[m]];
    }
    sa[i] = ta >> 3;
    sb[i] = tb >> 3;
  }
}

}  // namespace
}  // namespace kiv
