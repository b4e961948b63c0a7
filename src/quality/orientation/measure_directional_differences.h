// Grey-level differences along four directions at every half-scale cell: for the
// pixel P at (2hx, 2hy) and each pair of opposite neighbours (a, b) along the x axis, the
// down-right diagonal, the y axis and the down-left diagonal, (|P - a| + |P - b|) / 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads the work image (at least 2 x h2 rows) and the half class plane (w2 x h2, w2 = work
// width / 2); writes 4 bytes per cell (d0, d1, d2, d3) into differences (4 x w2 x h2 bytes), 0
// for the outer top row and left column and for background cells (class with bit 7 set).
void MeasureDirectionalDifferences(ConstPlaneView work, ConstPlaneView halfClass,
                                   uint8_t* differences);

}  // namespace kiv
