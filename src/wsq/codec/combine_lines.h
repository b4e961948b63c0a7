// The one inner loop of the wavelet transform: destination[i] = sum over t of
// coefficient[t] * source[t][i], for i < length. Rows of the plane and shifted views of a line's
// even and odd samples are both just lines here, so every filter pass runs along contiguous
// memory.
#pragma once

namespace kiv {

constexpr int kMaxCombinedLines = 2 * 256;

// count may be 0 (the destination is cleared). Sources may not overlap the destination.
void CombineLines(double* destination, const double* const* sources, const double* coefficients,
                  int count, int length);

}  // namespace kiv
