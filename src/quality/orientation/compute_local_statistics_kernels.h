// The kernels of the local statistics (internal to compute_local_statistics*.cpp): the whole
// computation on one vector level, plain in compute_local_statistics.cpp, SSE2 beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// compute: the mean and deviation planes for a radius clipped to max(width, height); the SSE2
// one takes the plain one where its 16-bit column sums or float divisions would not be exact.
struct LocalStatisticsKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kSse2;
  // The tables of the levels, each defined in its level's file.
  static const LocalStatisticsKernels kPlain, kSse2;
  void (*compute)(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                  int radius, void* scratch);
};

// Layout of the SSE2 kernel's scratch: padded 16-bit column sums (their first byte), then two
// float rows.
size_t LocalStatisticsPaddedColumns(int width, int height);
size_t LocalStatisticsColumnBytes(int width, int height);

}  // namespace kiv
