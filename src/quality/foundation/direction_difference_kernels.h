// The kernels of the direction difference (internal to direction_difference*.cpp): a run of
// cells, plain in direction_difference.cpp, SSE2 and AVX2 beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// cells: out[i] for i < n from a[i] and b[i], as DirectionDifference describes.
struct DirectionDifferenceKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const DirectionDifferenceKernels kPlain, kSse2, kAvx2;
  void (*cells)(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);
};

// The plain cells from .. n - 1 (the vector kernels' last cells).
void DirectionDifferenceCellsPlain(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t from,
                                   size_t n);

}  // namespace kiv
