// The kernels of the block contrast (internal to score_block_contrast*.cpp): the sums of one
// block row, plain in score_block_contrast.cpp, SSE2 and AVX2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// eightWideSums: for the 8 pixel wide blocks 0 .. count - 1 of one block row (rows y0 .. y1 - 1
// of the work image), the sums of |pixel - means[bx]| (means null: of the pixels; otherwise the
// low byte of each mean, the grey value for means up to 255), added to sums[bx]. stripSum: the sum
// over the rows y0 .. y1 - 1 and the columns from .. width - 1 of the pixels (mean below 0) or of
// |pixel - mean| (mean 0..255).
struct BlockContrastKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const BlockContrastKernels kPlain, kSse2, kAvx2;
  void (*eightWideSums)(const uint8_t* work, int width, int y0, int y1, int count,
                        const long long* means, long long* sums);
  long long (*stripSum)(const uint8_t* work, int width, int y0, int y1, int from, int mean);
};

// The plain strip sum (the vector kernels' strips wider than a vector or in narrow images).
long long StripSumPlain(const uint8_t* work, int width, int y0, int y1, int from, int mean);

}  // namespace kiv
