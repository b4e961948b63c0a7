// Mean of the fine and coarse direction strengths, cell by cell (rounded down), written to two
// planes: the mean strength the foreground mask reads and the strength the later steps rewrite.
#pragma once

#include <cstdint>

namespace kiv {

// Reads fineStrength and coarseStrength, writes every cell of mean and strength (all w2 x h2).
void AverageStrengths(uint8_t* mean, uint8_t* strength, const uint8_t* fineStrength,
                      const uint8_t* coarseStrength, int w2, int h2);

}  // namespace kiv
