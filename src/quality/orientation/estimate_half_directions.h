// The half-scale direction field: directional differences once, then the fine
// direction plane and strength (window radius 3) and the coarse ones (radius 15).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

constexpr int kFineDirectionRadius = 3;
constexpr int kCoarseDirectionRadius = 15;

size_t EstimateHalfDirectionsScratchSize(int w2, int h2);

// Reads the work image and the half class plane (w2 x h2); writes the four half-scale planes.
// The direction planes must hold 0 on entry. scratch: EstimateHalfDirectionsScratchSize bytes,
// aligned as Allocate returns.
void EstimateHalfDirections(ConstPlaneView work, ConstPlaneView halfClass, PlaneView fineDirection,
                            PlaneView coarseDirection, PlaneView fineStrength,
                            PlaneView coarseStrength, void* scratch);

}  // namespace kiv
