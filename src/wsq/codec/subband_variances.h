// Variances of the subbands 0..59 of the transformed image, which drive the bit allocation.
// Each is the unbiased sample variance over a central window of the subband (columns from
// W/8, W' = 3W/4 wide; rows from 9H/32, H' = 7H/16 high). When the four lowest subbands'
// variances sum to less than 20000 every variance is taken over the whole subband instead.
// Reads the coefficient plane; writes variance[0..59] (0 for windows of fewer than 2 samples).
#pragma once

#include "wsq/codec/wsq_types.h"

namespace kiv {

void ComputeSubbandVariances(const double* plane, const WsqGeometry& geometry,
                             double variance[kWsqCodedSubbands]);

}  // namespace kiv
