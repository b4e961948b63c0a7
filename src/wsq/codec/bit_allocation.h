// Bit allocation: from the subband variances and the target rate r (bits per pixel) to the bin
// widths Q_k and zero-bin widths Z_k = 1.2 Q_k of subbands 0..63. Subbands with a variance
// below 1.01 get Q_k = 0 (not coded); so do 60..63 always.
#pragma once

#include "wsq/codec/wsq_types.h"

namespace kiv {

void AllocateBits(const double variance[kWsqCodedSubbands], double bitrate,
                  double binWidth[kWsqSubbandCount], double zeroWidth[kWsqSubbandCount]);

}  // namespace kiv
