// The kernels of the strength smoothing (internal to smooth_strength*.cpp): the whole smoothing
// on one vector level, plain in smooth_strength.cpp, SSE2 and AVX2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// smooth: the smoothing for an effective radius (at most max(w2, h2)) and the number of usable
// cells a window needs; out: w2 x h2 bytes for the new strengths on the way, columns: the
// column sums (the rest of the scratch). The vector kernels take the plain one where their packed
// 16-bit sums would overflow.
struct SmoothStrengthKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const SmoothStrengthKernels kPlain, kSse2, kAvx2;
  void (*smooth)(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                 long long needed, uint8_t* out, void* columns);
};

}  // namespace kiv
