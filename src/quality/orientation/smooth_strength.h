// Smooths the strength plane over a (2a + 1) x (2a + 1) window clipped at the
// border, averaging the usable strengths (below 220); a cell with too few usable cells in its
// window (fewer than 75 % of the full window) gets strength 254 and its direction is flagged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

constexpr int kStrengthSmoothingRadius = 5;

size_t SmoothStrengthScratchSize(int w2, int h2, int radius);

// Reads and rewrites strength (w2 x h2); sets bit 7 of direction cells it flags. The window reads
// the strengths from before the step. scratch: SmoothStrengthScratchSize bytes, aligned as
// Allocate returns.
void SmoothStrength(int radius, PlaneView strength, PlaneView direction, void* scratch);

// Strengths from this value up are not usable.
constexpr int kUsableStrengthBelow = 220;

}  // namespace kiv
