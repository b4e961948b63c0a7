// Forward wavelet transform of the whole image: the 20 splits R0 .. R19 in increasing order,
// each filtering the rows of its region, then the columns, with symmetric extension at the
// borders and the low-pass and high-pass halves placed by the region's inversion flags.
// Reads and writes plane (width x height, row-major); scratch from the caller.
#pragma once

#include "wsq/codec/filter_bank.h"
#include "wsq/codec/wavelet_scratch.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

void AnalyzeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                  WsqTransformScratch* scratch);

}  // namespace kiv
