// The kernels of the block contrast (internal to score_block_contrast*.cpp): the sums of one
// block row, plain in score_block_contrast.cpp, SSE2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// eightWideSums: for the full 8 x 8 blocks 0 .. count - 1 of one block row (rows y0 .. y1 - 1 of
// the work image), the sums of |pixel - means[bx]| (means null: of the pixels; otherwise grey
// values 0..255), added to sums[bx].
struct BlockContrastKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kSse2;
  // The tables of the levels, each defined in its level's file.
  static const BlockContrastKernels kPlain, kSse2;
  void (*eightWideSums)(const uint8_t* work, int width, int y0, int y1, int count,
                        const long long* means, long long* sums);
};

}  // namespace kiv
