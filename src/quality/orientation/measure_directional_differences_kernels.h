// The kernels of the directional differences (internal to measure_directional_differences*.cpp):
// one cell row at a time, plain in measure_directional_differences.cpp, SSE2 and AVX2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// row: the records of cells from .. w2 - 1 of one cell row (rows up, centre and down of the work
// image around the cells' pixels; cls: the row's half classes).
struct DirectionalDifferenceKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const DirectionalDifferenceKernels kPlain, kSse2, kAvx2;
  void (*row)(const uint8_t* up, const uint8_t* centre, const uint8_t* down, const uint8_t* cls,
              uint8_t* rec, int from, int w2);
};

}  // namespace kiv
