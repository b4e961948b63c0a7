// Smoothing along the ridges: every pixel of the work image becomes the weighted mean of a short
// line through it along the local ridge direction (coarse direction plane, half scale), or the
// 3 x 3 mean where there is no direction (127). Reads the coarse direction plane; rewrites the
// work image in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Bytes of scratch SmoothAlongRidges needs (a ring of unsmoothed rows, a transposed copy of the
// unsmoothed image and the kernel line offsets): about width x height + 28 x width bytes.
size_t SmoothAlongRidgesScratchSize(int width, int height);

// coarse: width/2 x height/2 (only the low 7 bits are used); work: width x height, in place.
// scratch: SmoothAlongRidgesScratchSize(width, height) bytes, aligned as from kiv::Allocate.
// Any width, height >= 2 is handled (smaller images are smoothed with bounds checks only).
void SmoothAlongRidges(ConstPlaneView coarse, PlaneView work, uint8_t* scratch);

}  // namespace kiv
