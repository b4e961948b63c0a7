// Direction code and strength per half-scale cell from the four directional
// differences summed over a (2a + 1) x (2a + 1) window (running sums; the outer ring of cells
// and background cells never contribute). Background cells only get bit 7 set in their direction
// byte and strength 254 (255 for class 255).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

size_t EstimateWindowDirectionsScratchSize(int w2, int h2, int radius);

// Reads differences (4 x w2 x h2 bytes) and the half class plane (w2 x h2); writes every direction
// cell (background cells: bit 7 is or-ed into the byte found there) and every strength cell.
// scratch: EstimateWindowDirectionsScratchSize bytes, aligned as Allocate returns.
void EstimateWindowDirections(const uint8_t* differences, ConstPlaneView halfClass, int radius,
                              PlaneView direction, PlaneView strength, void* scratch);

}  // namespace kiv
