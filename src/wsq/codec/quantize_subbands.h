// Dead-zone scalar quantization of subbands 0..59 into one index sequence per block: subbands
// in increasing order, each row by row, skipping subbands with Q_k = 0. Reads the coefficient
// plane; each row's indices go through rowIndices (room for the widest subband's row), with a
// mask of the non-zero ones, straight into the symbols of its block (encode_block.h), so the
// index sequence is never stored whole and the zero runs are found from the masks.
// Writes the symbols of the three blocks one after the other (at most N + N / I entries for N
// codable coefficients in restart intervals of I indices, N when I is 0) and the number of
// entries of each block.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

void QuantizeSubbands(const double* plane, const WsqGeometry& geometry,
                      const double binWidth[kWsqSubbandCount],
                      const double zeroWidth[kWsqSubbandCount], uint32_t restartInterval,
                      int32_t* rowIndices, uint32_t* symbols, size_t blockCounts[3]);

// The index of coefficient a for bin width q and half the zero bin's width.
inline int32_t QuantizeCoefficient(double a, double q, double half) {
  // With m = |a| - Z/2 (exactly -(a + Z/2) below zero), both sides are
  // sign(a) * (floor(m / Q) + 1) outside the zero bin; truncation is the floor for m > 0.
  // Most coefficients fall in the zero bin, so the division is taken only outside it.
  double m = std::fabs(a) - half;
  if (!(m > 0.0)) return 0;
  double t = m / q;
  int32_t p = t >= 65534.0 ? 65535 : int32_t(t) + 1;
  return a < 0.0 ? -p : p;
}

// One row of count coefficients into its indices, on one vector level. Bit i % 64 of
// nonzero[i / 64] tells whether index i is non-zero (the bits past count in the last word are
// 0); only the non-zero indices are written, the others keep whatever indices held.
using QuantizeRowKernel = void (*)(const double* coefficients, int count, double q, double half,
                                   int32_t* indices, uint64_t* nonzero);
// The kernel table (the plain loop serves the SSE2 level too) and the kernel of a level.
struct QuantizeRowKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const QuantizeRowKernels kPlain, kSse2, kAvx2;
  QuantizeRowKernel quantizeRow;
};
inline QuantizeRowKernel QuantizeRowFor(VectorLevel level) {
  return KernelsFor<QuantizeRowKernels>(level).quantizeRow;
}

}  // namespace kiv
