// The kernels of the block clarity (internal to score_block_clarity*.cpp): the cell sums of one
// block row, plain in score_block_clarity.cpp, SSE2 and AVX2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// fourByFourSums: for the blocks 0 .. count - 1 of 4 x 4 half-scale cells whose rows are cy0 ..
// cy0 + 3 of the strength plane (w2 cells a row, at least 4 x count), the sums of their cells in
// sums[bx].
struct BlockClarityKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const BlockClarityKernels kPlain, kSse2, kAvx2;
  void (*fourByFourSums)(const uint8_t* strength, int w2, int cy0, int count, int* sums);
};

// The plain sums of the blocks from .. count - 1 (the vector kernels' last blocks).
void FourByFourSumsPlain(const uint8_t* strength, int w2, int cy0, int from, int count, int* sums);

}  // namespace kiv
