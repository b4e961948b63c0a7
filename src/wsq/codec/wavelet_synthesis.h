// Inverse wavelet transform of the whole image: the splits undone from R19 down to R0, each
// rebuilding the columns of its region, then the rows, from the low-pass and high-pass halves
// placed by the region's inversion flags, for odd- or even-length filter banks.
// Reads and writes plane (width x height, row-major); scratch from the caller.
#pragma once

#include "wsq/codec/filter_bank.h"
#include "wsq/codec/wavelet_scratch.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

void SynthesizeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                     WsqTransformScratch* scratch);

}  // namespace kiv
