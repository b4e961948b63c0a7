// The kernels of the foreground sums (internal to score_quality*.cpp): the per-row grey sum, dark
// pixel count, direction-conflict count and ridge period sum, plain in score_quality.cpp, SSE2
// and AVX2 beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// sumForegroundGrey: the sum of the pixels of a row whose mask byte is 255.
// countDarkPixels: the pixels of a row whose mask byte is 255 and whose value is below meanGrey.
// countConflictPixels: the pixels x of [begin, end) whose mask byte is 255 and whose half-scale
// cell halfRow[x / 2] is above 3.
// sumBlockPeriods: over the 8-pixel blocks 0 .. blocks - 1 of a row, the pixels whose mask byte
// is 255 times their block's periodRow[block].
// countBlocks: for the 8 x 8-pixel blocks 0 .. blocks - 1 of the 8 rows at maskRows (stride bytes
// apart), the pixels whose mask byte is 255, into counts[block] (0 .. 64).
struct ForegroundRowKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const ForegroundRowKernels kPlain, kSse2, kAvx2;
  int32_t (*sumForegroundGrey)(const uint8_t* maskRow, const uint8_t* pixelRow, int width);
  int32_t (*countDarkPixels)(const uint8_t* maskRow, const uint8_t* pixelRow, int width,
                             uint8_t meanGrey);
  int32_t (*countConflictPixels)(const uint8_t* maskRow, const uint8_t* halfRow, int begin,
                                 int end);
  int64_t (*sumBlockPeriods)(const uint8_t* maskRow, const uint8_t* periodRow, int blocks);
  void (*countBlocks)(const uint8_t* maskRows, size_t stride, int blocks, uint8_t* counts);
};

}  // namespace kiv
