// Drops the strength of bright cells whose fine and coarse directions disagree: where the half
// class is above 63 and the half direction difference above 2, the strength becomes
// kNoUsableStrength; every other cell keeps its strength.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads halfClass and halfDifference, rewrites strength (all w2 x h2).
void DropBrightCellStrengths(ConstPlaneView halfClass, ConstPlaneView halfDifference,
                             PlaneView strength);

}  // namespace kiv
