// Geometry of the decomposition for a W x H image: the 20 regions the transform splits and the
// 64 subbands, as rectangles of the coefficient plane with their inversion flags. Encoder and
// decoder derive it from the width and height alone.
#pragma once

#include "wsq/codec/wsq_types.h"

namespace kiv {

// Fills geometry for width x height (any size of at least 1 x 1).
void ComputeSubbandGeometry(int width, int height, WsqGeometry* geometry);

// What quadrant q (0 upper-left, 1 upper-right, 2 lower-left, 3 lower-right) of region r is:
// kWsqRegionChild + the region's number, a subband number, or -1 for the uncoded quarter.
constexpr int kWsqRegionChild = 100;
int WsqSplitChild(int region, int quadrant);

// Number of coefficients in subbands 0..59 (the most a stream can code).
size_t CodableCoefficientCount(const WsqGeometry& geometry);

// Smallest width and height the encoder accepts: every split region at least 2 samples wide
// and high, so no filter ever runs on a one-sample signal.
constexpr int kWsqMinimumEncodeSize = 17;

}  // namespace kiv
