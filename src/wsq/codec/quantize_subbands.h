// Dead-zone scalar quantization of subbands 0..59 into one index sequence: subbands in
// increasing order, each row by row, skipping subbands with Q_k = 0. Reads the coefficient
// plane; writes indices (CodableCoefficientCount entries at most) and the number of indices of
// each of the three blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/wsq_types.h"

namespace kiv {

void QuantizeSubbands(const double* plane, const WsqGeometry& geometry,
                      const double binWidth[kWsqSubbandCount],
                      const double zeroWidth[kWsqSubbandCount], int32_t* indices,
                      size_t blockCounts[3]);

}  // namespace kiv
