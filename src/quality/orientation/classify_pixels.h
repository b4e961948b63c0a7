// Pixel classes from the local mean and deviation: above the brightness threshold
// 254 (flat), 64 (moderately textured) or 0; otherwise 2 (flat), 1 (moderately textured) or 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// The brightness threshold the estimator uses: no mean exceeds it, so the bright classes never
// arise.
constexpr int kBrightnessThresholdNone = 255;

// Reads the mean and deviation planes (width x height), writes every cell of the class plane.
// The class plane may be the buffer the statistics were computed from.
void ClassifyPixels(ConstPlaneView mean, ConstPlaneView deviation, int threshold,
                    PlaneView classes);

}  // namespace kiv
