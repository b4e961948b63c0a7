// Forward wavelet transform of the whole image: the 20 splits R0 .. R19 in increasing order,
// each filtering the rows of its region, then the columns, with symmetric extension at the
// borders and the low-pass and high-pass halves placed by the region's inversion flags.
// Reads and writes plane (width x height, row-major); scratch from the caller.
#pragma once

#include <cstdint>

#include "wsq/codec/filter_bank.h"
#include "wsq/codec/wavelet_scratch.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

void AnalyzeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                  WsqTransformScratch* scratch);

// The same transform of an image of 8-bit pixels whose normalised values are normalised[p]: the
// first split reads the pixels, so the plane needs no normalised copy of the image beforehand
// (the coefficients are the same bits as AnalyzeImage's on that copy). The lower-right quarter
// of the first split, which is never coded, is left out: the plane's memory there is neither
// written nor read.
void AnalyzePixels(const uint8_t* pixels, const double normalised[256], double* plane,
                   const WsqGeometry& geometry, const WsqFilterBank& bank,
                   WsqTransformScratch* scratch);

}  // namespace kiv
