// Bridges background gaps inside the rows of the block foreground plane: a gap
// right of a long enough foreground run is filled up to the next foreground cell when a long
// enough run follows further right. Columns within the margin (3 x min(bw, bh) / 20) of either
// side are not visited.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Rewrites the block foreground plane (bw x bh) in place.
void BridgeRowGaps(PlaneView foreground);

}  // namespace kiv
