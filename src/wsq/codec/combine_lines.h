// The one inner loop of the wavelet transform: destination[i] = sum over t of
// coefficient[t] * source[t][i], for i < length. Rows of the plane and shifted views of a line's
// even and odd samples are both just lines here, so every filter pass runs along contiguous
// memory.
#pragma once

#include "support/vector_dispatch.h"

namespace kiv {

constexpr int kMaxCombinedLines = 2 * 256;

// count may be 0 (the destination is cleared). Sources may not overlap the destination.
void CombineLines(double* destination, const double* const* sources, const double* coefficients,
                  int count, int length);

// The same on one vector level: the kernel table (the plain loops serve the SSE2 level too, as the
// compiler vectorizes them for every x86 target), and the kernel of a level.
using CombineLinesKernel = void (*)(double* destination, const double* const* sources,
                                    const double* coefficients, int count, int length);
struct CombineLinesKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const CombineLinesKernels kPlain, kSse2, kAvx2;
  CombineLinesKernel combine;
};
inline CombineLinesKernel CombineLinesFor(VectorLevel level) {
  return KernelsFor<CombineLinesKernels>(level).combine;
}

}  // namespace kiv
