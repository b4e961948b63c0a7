// Quantizes block direction codes into eight sectors of 22.5 degrees (0..7;
// sector 0 spans the codes around 0 on both sides), 8 for no direction (127, flagged codes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Replaces every cell of the block plane (bw x bh) by its sector, in place.
void QuantizeDirectionSectors(PlaneView block);

}  // namespace kiv
