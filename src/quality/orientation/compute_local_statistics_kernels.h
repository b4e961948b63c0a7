// The kernels of the local statistics (internal to compute_local_statistics*.cpp): the whole
// computation on one vector level, plain in compute_local_statistics.cpp, SSE2 beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/window_extent.h"
#include "support/vector_dispatch.h"

namespace kiv {

// compute: the mean and deviation planes for a radius clipped to max(width, height); the SSE2
// one takes the plain one where its 16-bit column sums or float divisions would not be exact, the
// AVX2 one the SSE2 one where its reciprocals would not be.
struct LocalStatisticsKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const LocalStatisticsKernels kPlain, kSse2, kAvx2;
  void (*compute)(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                  int radius, void* scratch);
};

// Layout of the SSE2 kernel's scratch: padded 16-bit column sums (their first byte), then two
// float rows.
size_t LocalStatisticsPaddedColumns(int width, int height);
size_t LocalStatisticsColumnBytes(int width, int height);

// A float division of integers a and n below 2^24 with a + n below 2^24 truncates to a / n
// exactly: the correctly rounded quotient stays below the next integer, which lies at least
// 1 / n above a / n, more than half a unit in the last place there. The vector kernels' column
// sums are 16-bit.
inline bool SixteenBitSumsExact(int width, int height, int radius) {
  return 255 * ClippedSide(height, radius) <= 0xFFFF &&
         256 * LargestWindowCells(width, height, radius) < (1LL << 24);
}

// The vector kernels' scratch: the padded column sums (radius + 1 zero columns on each side) and
// two rows of 4-byte values.
struct LocalStatisticsVectorScratch {
  uint16_t* col;
  float* columns;  // columns in the (clipped) window of each pixel
  float* area;     // pixels in the window of each pixel of the current row
};

inline LocalStatisticsVectorScratch SplitLocalStatisticsScratch(void* scratch, int width,
                                                                int height, int radius) {
  uint8_t* bytes = static_cast<uint8_t*>(scratch);
  const size_t colBytes = LocalStatisticsColumnBytes(width, height);
  LocalStatisticsVectorScratch v;
  v.col = reinterpret_cast<uint16_t*>(bytes) + radius + 1;
  v.columns = reinterpret_cast<float*>(bytes + colBytes);
  v.area = v.columns + width;
  return v;
}

}  // namespace kiv
