// Carries the background flag (bit 7) of one direction plane over to another of the same size:
// every flagged cell of the source flags the same cell of the target; other bits are kept.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads source, sets bit 7 in target wherever source has it (both width x height).
void CopyBackgroundFlags(ConstPlaneView source, PlaneView target);

}  // namespace kiv
