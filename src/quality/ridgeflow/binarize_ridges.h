// Ridge binarization: every pixel of the smoothed work image is compared with an oriented line
// filter that follows the local ridge direction (coarse direction plane) and whose size follows
// the block ridge period; a 3 x 3 majority vote removes isolated pixels and an 8-pixel frame is
// set to 200. Rewrites the work image in place with 0 (ridge) and 200 (elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/plane_view.h"

namespace kiv {

// An oriented filter: (2r + 1)^2 weights, row by row from dy = -r, columns from dx = -r.
struct OrientedKernel {
  int radius;
  int sum;  // sum of the weights
  const int* weights;
};
// size: 0 = 5 x 5, 1 = 7 x 7, 2 = 9 x 9; sector 0..7.
OrientedKernel OrientedFilter(int size, int sector);

// The oriented threshold of one pixel: 0 (ridge) when total / area, truncated toward zero, is at
// most limit (the kernel's weight sum), else 200. Without the division: for a negative total the
// quotient is at most limit exactly when total <= limit x area, for any other total exactly when
// total <= limit x area + area - 1.
constexpr uint8_t OrientedThreshold(int total, int limit, int area) {
  return total <= limit * area + (total < 0 ? 0 : area - 1) ? kRidgePixel : kValleyPixel;
}

// Bytes of scratch BinarizeRidges needs (result ring, vote rows).
size_t BinarizeRidgesScratchSize(int width, int height);

// coarse: width/2 x height/2; period: width/8 x height/8; work: width x height, in place.
// scratch: BinarizeRidgesScratchSize(width, height) bytes, aligned as from kiv::Allocate.
void BinarizeRidges(ConstPlaneView coarse, ConstPlaneView period, PlaneView work, uint8_t* scratch);

}  // namespace kiv
