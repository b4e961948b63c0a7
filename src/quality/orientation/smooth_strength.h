// Smooths the strength plane over a (2a + 1) x (2a + 1) window clipped at the
// border, averaging the usable strengths (below 220); a cell with too few usable cells in its
// window (fewer than 75 % of the full window) gets strength 254 and its direction is flagged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

constexpr int kStrengthSmoothingRadius = 5;

size_t SmoothStrengthScratchSize(int w2, int h2, int radius);

// Reads and rewrites strength (w2 x h2); sets bit 7 of direction cells it flags. The window reads
// the strengths from before the step. scratch: SmoothStrengthScratchSize bytes, aligned as
// Allocate returns.
void SmoothStrength(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                    void* scratch);

// The smoothing on one vector level, for an effective radius (at most max(w2, h2)) and the
// number of usable cells a window needs; out: w2 x h2 bytes for the new strengths on the way,
// columns: the column sums (the rest of the scratch). The SSE2 kernel takes the plain one where
// its packed 16-bit sums would overflow.
using SmoothStrengthKernel = void (*)(uint8_t* direction, uint8_t* strength, int w2, int h2,
                                      int radius, long long needed, uint8_t* out, void* columns);
void SmoothStrengthPlain(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                         long long needed, uint8_t* out, void* columns);
void SmoothStrengthSse2(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                        long long needed, uint8_t* out, void* columns);
SmoothStrengthKernel SmoothStrengthFor(VectorLevel level);

// Strengths from this value up are not usable.
constexpr int kUsableStrengthBelow = 220;

}  // namespace kiv
