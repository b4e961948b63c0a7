// Erodes the block foreground plane: an inner non-zero cell stays only if its four
// direct neighbours are all non-zero (as before the step); the outer ring is left unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

size_t ErodeBlockMaskScratchSize(int bw, int bh);

// Rewrites the block foreground plane (bw x bh) in place. scratch: ErodeBlockMaskScratchSize bytes.
void ErodeBlockMask(PlaneView foreground, void* scratch);

}  // namespace kiv
