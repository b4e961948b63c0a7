// p = floor((a - Z/2) / Q) + 1 above the zero bin, ceil((a + Z/2) / Q) - 1 below it, 0 inside
// (|a| <= Z/2), with the encoder's unrounded Q and Z. Magnitudes are held to 65535, the largest
// a stream can carry. The rows are quantized by the plain kernel here or the AVX2 one beside it
// (the same indices), chosen once per encode.
#include "wsq/codec/quantize_subbands.h"

#include <cmath>

#include "support/vector_dispatch.h"
#include "wsq/codec/encode_block.h"

namespace kiv {

namespace {

void QuantizeRowPlain(const double* c, int count, double q, double half, int32_t* out,
                      uint64_t* nonzero) {
  for (int start = 0; start < count; start += 64) {
    const int end = count - start < 64 ? count : start + 64;
    uint64_t bits = 0;
    for (int i = start; i < end; ++i) {
      const int32_t p = QuantizeCoefficient(c[i], q, half);
      out[i] = p;
      bits |= uint64_t(p != 0) << (i - start);
    }
    nonzero[start / 64] = bits;
  }
}

}  // namespace

const QuantizeRowKernels QuantizeRowKernels::kPlain = {QuantizeRowPlain};
const QuantizeRowKernels QuantizeRowKernels::kSse2 = {QuantizeRowPlain};

void QuantizeSubbands(const double* plane, const WsqGeometry& geometry,
                      const double binWidth[kWsqSubbandCount],
                      const double zeroWidth[kWsqSubbandCount], uint32_t restartInterval,
                      int32_t* rowIndices, uint32_t* symbols, size_t blockCounts[3]) {
  const QuantizeRowKernel quantizeRow = QuantizeRowFor(CurrentVectorLevel());
  int stride = geometry.width;
  uint64_t nonzero[(65535 + 63) / 64];  // a row of the widest image the encoder takes
  size_t at = 0;
  for (int b = 0; b < 3; ++b) {
    BlockSymbols block(symbols + at, restartInterval);
    for (int k = kWsqBlockFirst[b]; k < kWsqBlockEnd[b]; ++k) {
      double q = binWidth[k];
      if (q == 0.0) continue;
      double half = zeroWidth[k] / 2.0;
      const WsqRect& s = geometry.subbands[k];
      for (int row = 0; row < s.height; ++row) {
        quantizeRow(plane + size_t(s.y + row) * stride + s.x, s.width, q, half, rowIndices,
                    nonzero);
        block.Add(rowIndices, nonzero, size_t(s.width));
      }
    }
    blockCounts[b] = block.Finish();
    at += blockCounts[b];
  }
}

}  // namespace kiv
