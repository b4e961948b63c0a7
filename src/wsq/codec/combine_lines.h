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

// The same on one vector level (AVX2 where the processor has it, else plain).
using CombineLinesKernel = void (*)(double* destination, const double* const* sources,
                                    const double* coefficients, int count, int length);
void CombineLinesPlain(double* destination, const double* const* sources,
                       const double* coefficients, int count, int length);
void CombineLinesAvx2(double* destination, const double* const* sources, const double* coefficients,
                      int count, int length);
CombineLinesKernel CombineLinesFor(VectorLevel level);

}  // namespace kiv
