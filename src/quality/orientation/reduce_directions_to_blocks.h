// Reduces a half-scale direction plane to one code per block by averaging
// doubled-angle vectors over the 8 x 8 cells centred on the block's own 4 x 4; odd bytes give no
// vector, flagged cells are counted and flag the block when they are more than half of the rest.
// The outer ring of blocks is 0x80.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads the half plane (w2 x h2), writes every cell of the block plane (bw x bh).
void ReduceDirectionsToBlocks(ConstPlaneView half, PlaneView block);

}  // namespace kiv
