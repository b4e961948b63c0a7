// Clarity score per block from the mean direction strength of its s/2 x s/2
// half-scale cells: f = (255 - strength) x 100 / 220 capped at 100, score trunc(f x 2.55); a
// foreground candidate stays one only if f > 10.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads the mean strength plane (w2 x h2); writes every cell of the clarity plane (bw x bh) and
// clears weak candidates in the block foreground plane.
void ScoreBlockClarity(ConstPlaneView meanStrength, int blockSize, PlaneView clarity,
                       PlaneView foreground);

}  // namespace kiv
