// Strength dropped on bright cells with disagreeing directions.
#include "quality/orientation/drop_bright_cell_strengths.h"

#include <cstddef>

#include "quality/foundation/direction_codes.h"

namespace kiv {

void DropBrightCellStrengths(ConstPlaneView halfClassPlane, ConstPlaneView halfDifferencePlane,
                             PlaneView strengthPlane) {
  const uint8_t* halfClass = halfClassPlane.data;
  const uint8_t* halfDifference = halfDifferencePlane.data;
  uint8_t* strength = strengthPlane.data;
  const size_t n = strengthPlane.width > 0 && strengthPlane.height > 0 ? strengthPlane.Cells() : 0;
  // Written without a branch per cell so that the loop vectorises.
  for (size_t i = 0; i < n; ++i) {
    const bool bright = (halfClass[i] > 63) & (halfDifference[i] > 2);
    strength[i] = bright ? kNoUsableStrength : strength[i];
  }
}

}  // namespace kiv
