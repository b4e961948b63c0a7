// The kernels of the local statistics (internal to compute_local_statistics*.cpp): the whole
// computation on one vector level, plain in compute_local_statistics.cpp, SSE2 beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/window_extent.h"
#include "support/vector_dispatch.h"

namespace kiv {

// compute: the mean and deviation planes for a radius clipped to max(width, height); the SSE2
// one takes the plain one where its 16-bit column sums or float divisions would not be exact (and
// divides where its reciprocals would not be), the AVX2 one the SSE2 one where its reciprocals
// would not be exact.
struct LocalStatisticsKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const LocalStatisticsKernels kPlain, kSse2, kAvx2;
  void (*compute)(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                  int radius, void* scratch);
};

// Layout of the vector kernels' scratch: padded 16-bit column sums (their first byte), then two
// 4-byte rows.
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

// A window sum s (at most 255 d) times r(d), the smallest float at or above 1 / d, truncates to
// s / d exactly for areas d up to 2^14: s is exact as a float and s r(d) >= s / d >= s / d
// truncated, an integer, which the rounding of the product keeps; and s r(d) stays below the
// next integer q + 1 by more than 1 / d - (q + 1) 2^-23 >= 2^-14 - 2^-15, more than half the
// spacing of floats below q + 1 <= 256 (2^-17), so the product rounds below it.
constexpr long long kLargestReciprocalArea = 1LL << 14;

// The vector kernels' scratch: the padded column sums (radius + 1 zero columns on each side) and
// two rows of 4-byte values.
struct LocalStatisticsVectorScratch {
  uint16_t* col;
  int32_t* columns;  // columns in the (clipped) window of each pixel
  float* area;       // per pixel of the current row: its window's area or the area's reciprocal r
};

// area[x] for x < width: the area of the window of radius of pixel x in a row whose windows
// have rows rows, or with reciprocals its r (the column counts change only near the row's ends).
void FillLocalStatisticsAreas(float* area, int width, int radius, int rows, bool reciprocals);

inline LocalStatisticsVectorScratch SplitLocalStatisticsScratch(void* scratch, int width,
                                                                int height, int radius) {
  uint8_t* bytes = static_cast<uint8_t*>(scratch);
  const size_t colBytes = LocalStatisticsColumnBytes(width, height);
  LocalStatisticsVectorScratch v;
  v.col = reinterpret_cast<uint16_t*>(bytes) + radius + 1;
  v.columns = reinterpret_cast<int32_t*>(bytes + colBytes);
  v.area = reinterpret_cast<float*>(v.columns + width);
  return v;
}

}  // namespace kiv
