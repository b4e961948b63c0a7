// Reduces a plane by scattering: every source cell, in raster order, is written to the
// destination cell its position maps to (positions scaled by the size ratios in double
// precision and truncated), so the last source cell that maps to a destination cell wins.
// Destination cells that no source cell reaches are 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads source (sw x sh), writes the whole destination (dw x dh); source and destination are
// distinct buffers. Meant for dw <= sw and dh <= sh. Returns 1.
int DownsamplePlane(ConstPlaneView source, PlaneView destination);

}  // namespace kiv
