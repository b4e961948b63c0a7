// The kernels of the pre-filter (internal to prefilter_image*.cpp): one row, plain in
// prefilter_image.cpp (which the compiler vectorizes for SSE2 itself), AVX2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// row: out[x] = (above[x] + centre[x - 1] + 2 centre[x] + centre[x + 1] + below[x]) / 6 for x in
// 1 .. width - 2 (out may be below's row only if it is neither of the others).
struct PrefilterKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const PrefilterKernels kPlain, kSse2, kAvx2;
  void (*row)(const uint8_t* above, const uint8_t* centre, const uint8_t* below, uint8_t* out,
              int width);
};

// The plain row from column from on (the vector kernel's last columns).
void PrefilterRowPlain(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                       uint8_t* out, int from, int width);

}  // namespace kiv
