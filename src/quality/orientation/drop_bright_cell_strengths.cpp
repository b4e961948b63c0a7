// Strength dropped on bright cells with disagreeing directions.
#include "quality/orientation/drop_bright_cell_strengths.h"

#include <cstddef>

#include "quality/foundation/direction_codes.h"

namespace kiv {

void DropBrightCellStrengths(uint8_t* strength, const uint8_t* halfClass,
                             const uint8_t* halfDifference, int w2, int h2) {
  const size_t n = w2 > 0 && h2 > 0 ? static_cast<size_t>(w2) * h2 : 0;
  // Written without a branch per cell so that the loop vectorises.
  for (size_t i = 0; i < n; ++i) {
    const bool bright = (halfClass[i] > 63) & (halfDifference[i] > 2);
    strength[i] = bright ? kNoUsableStrength : strength[i];
  }
}

}  // namespace kiv
