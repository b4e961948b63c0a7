// Clarity score per block from the mean direction strength of its s/2 x s/2
// half-scale cells: f = (255 - strength) x 100 / 220 capped at 100, score trunc(f x 2.55); a
// foreground candidate stays one only if f > 10.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

// Reads the mean strength plane (w2 x h2); writes every cell of the clarity plane (bw x bh) and
// clears weak candidates in the block foreground plane.
void ScoreBlockClarity(const uint8_t* meanStrength, int w2, int h2, uint8_t* clarity,
                       uint8_t* foreground, int bw, int bh, int s);

}  // namespace kiv
