// Reconstruction of the coefficient plane from the decoded index sequence: subbands 0..59 with
// Q_k != 0 take their indices in order, row by row; every other coefficient (uncoded subbands
// and the uncoded quarter) is 0. Writes the whole plane (width x height).
#pragma once

#include <cstdint>

#include "wsq/codec/wsq_types.h"

namespace kiv {

void DequantizeSubbands(const int32_t* indices, const WsqGeometry& geometry,
                        const WsqQuantizationTable& table, double* plane);

}  // namespace kiv
