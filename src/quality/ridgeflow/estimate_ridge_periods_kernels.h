// The profile kernels of the ridge period estimation (internal to estimate_ridge_periods*.cpp and
// its tests): the 24-sample profile of a block whose sample points all have their linear index
// inside the image,
// smoothed, with its strict local minima and maxima as bit masks; plain in
// estimate_ridge_periods.cpp, SSE2 and AVX2 beside it. All give the same bytes and masks.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

constexpr int kRidgeProfileLength = 24;
constexpr int kRidgeProfilePoints = 8;

struct RidgeProfile {
  // Sample k: the mean (truncated) of its 8 points, then the mean (truncated) of it and its
  // neighbours in the profile (two at the ends). Bytes 24 .. 31 are padding.
  alignas(16) uint8_t smoothed[32];
  // Bit k (1 <= k <= 22): smoothed[k] is at most both neighbours and below one of them, and at
  // most 230 (minima); at least both and above one, and at least 20 (maxima).
  uint32_t minima;
  uint32_t maxima;
};

// measure: the profile of the block centred at centre; offsets[k * 8 + m] is the offset from
// centre of point m of sample k (every point's linear index inside the image). measurePair: the
// profiles of two blocks of one sector (each offset read once for both).
struct RidgeProfileKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const RidgeProfileKernels kPlain, kSse2, kAvx2;
  void (*measure)(const uint8_t* centre, const int* offsets, RidgeProfile* out);
  void (*measurePair)(const uint8_t* a, const uint8_t* b, const int* offsets, RidgeProfile* outA,
                      RidgeProfile* outB);
};

// The SSE2 measure, which the AVX2 table shares.
void MeasureRidgeProfileSse2(const uint8_t* centre, const int* offsets, RidgeProfile* out);

// The period (40..200, or -1, -3, -4 as MeasureProfilePeriod gives it) of a smoothed profile from
// its extremum masks.
int PeriodOfExtrema(const uint8_t* smoothed, uint32_t minima, uint32_t maxima);

}  // namespace kiv
