// Mean of the fine and coarse direction strengths, cell by cell (rounded down), written to two
// planes: the mean strength the foreground mask reads and the strength the later steps rewrite.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads fineStrength and coarseStrength, writes every cell of mean and strength (all w2 x h2).
void AverageStrengths(ConstPlaneView fineStrength, ConstPlaneView coarseStrength, PlaneView mean,
                      PlaneView strength);

}  // namespace kiv
