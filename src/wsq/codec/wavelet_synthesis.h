// Inverse wavelet transform, row by row: the splits of R0 .. R19 undone together, each region
// producing its rows on demand from a few buffered rows of its four quadrants (regions,
// subbands, or the uncoded quarter), so that no plane of the whole image is ever held. Each
// region rebuilds a row's columns (length h), then the row (length w), from the low-pass and
// high-pass halves placed by the region's inversion flags, for odd- or even-length filter banks.
// Every sample is the same sum of the same products, in the same order, as when the regions are
// undone one after the other over a whole plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/filter_bank.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

// Where the subbands' coefficients come from: the decoded index sequence dequantized under
// table (subbands with a bin width of 0 and the uncoded quarter are 0), or a coefficient plane
// of geometry.width x geometry.height, row-major (the uncoded quarter read from it as well).
// Index i of the sequence is narrowIndices[i] (16 bits) below wideFrom, indices[i - wideFrom]
// (32 bits) from there on; wideFrom 0 for a sequence wholly in 32 bits.
struct WsqSynthesisInput {
  const int32_t* indices = nullptr;
  const int16_t* narrowIndices = nullptr;
  size_t wideFrom = 0;
  const WsqQuantizationTable* table = nullptr;
  const double* plane = nullptr;
};

// Bytes of working memory SynthesizeRows needs for a geometry and bank: rows buffered per
// region, the extension maps and the line buffers, a small fraction of a plane. Allocates
// nothing.
size_t SynthesisWorkBytes(const WsqGeometry& geometry, const WsqFilterBank& bank);

// Rebuilds the image and hands over each row of geometry.width samples in order, top to bottom:
// output(context, y, row). work is a block of SynthesisWorkBytes(geometry, bank) bytes, aligned
// to 8, or null to take one from the allocation point; false when memory cannot be had. (For a
// filter bank whose rows outgrow the buffered ones it takes more and hands every row over
// again.)
bool SynthesizeRows(const WsqSynthesisInput& input, const WsqGeometry& geometry,
                    const WsqFilterBank& bank,
                    void (*output)(void* context, int y, const double* row), void* context,
                    void* work);

}  // namespace kiv
