// Smooths the block direction plane over (2r + 1) x (2r + 1) blocks by averaging
// doubled-angle vectors of the valid codes (all read before any change); inner blocks with a code
// below 120 (flag ignored) get the averaged code unflagged, or are flagged when nothing remains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// The radius the estimate uses (3 x 3 blocks).
constexpr int kBlockSmoothingRadius = 1;

size_t SmoothBlockDirectionsScratchSize(int bw, int bh);

// Rewrites the block plane (bw x bh) in place. scratch: SmoothBlockDirectionsScratchSize bytes,
// aligned as Allocate returns.
void SmoothBlockDirections(int radius, PlaneView block, void* scratch);

}  // namespace kiv
