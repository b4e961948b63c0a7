// Dequantization of one row of a subband's indices: a' = (p - C) Q + Z/2 for p > 0,
// (p + C) Q - Z/2 for p < 0, 0 for p = 0 (C the bin centre, Q the bin width, Z the zero width),
// by the plain kernel or the AVX2 one (dequantize_row_avx2.cpp, the same doubles).
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

inline double DequantizeIndex(int32_t p, double centre, double q, double half) {
  // Both signs are written as one expression, p - (+-C) and + (+-Z/2), which are exactly the
  // two sums above, so that no branch on the sign is needed.
  const double v = double(p);
  const double c = p < 0 ? -centre : centre;
  const double h = p < 0 ? -half : half;
  return p != 0 ? (v - c) * q + h : 0.0;
}

using DequantizeRowKernel = void (*)(const int32_t* indices, int count, double centre, double q,
                                     double half, double* out);
// The same for indices held in 16 bits (the decoder's sequence when every index fits).
using DequantizeNarrowRowKernel = void (*)(const int16_t* indices, int count, double centre,
                                           double q, double half, double* out);
// The kernel table (the plain loop serves the SSE2 level too) and the kernel of a level.
struct DequantizeRowKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const DequantizeRowKernels kPlain, kSse2, kAvx2;
  DequantizeRowKernel dequantize;
  DequantizeNarrowRowKernel dequantizeNarrow;
};
inline DequantizeRowKernel DequantizeRowFor(VectorLevel level) {
  return KernelsFor<DequantizeRowKernels>(level).dequantize;
}
inline DequantizeNarrowRowKernel DequantizeNarrowRowFor(VectorLevel level) {
  return KernelsFor<DequantizeRowKernels>(level).dequantizeNarrow;
}

}  // namespace kiv
