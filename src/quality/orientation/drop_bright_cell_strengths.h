// Drops the strength of bright cells whose fine and coarse directions disagree: where the half
// class is above 63 and the half direction difference above 2, the strength becomes
// kNoUsableStrength; every other cell keeps its strength.
#pragma once

#include <cstdint>

namespace kiv {

// Reads halfClass and halfDifference, rewrites strength (all w2 x h2).
void DropBrightCellStrengths(uint8_t* strength, const uint8_t* halfClass,
                             const uint8_t* halfDifference, int w2, int h2);

}  // namespace kiv
