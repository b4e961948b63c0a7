// Folded difference of two direction planes.
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/direction_codes.h"

namespace kiv {

void DirectionDifference(ConstPlaneView a, ConstPlaneView b, PlaneView out) {
  const size_t n = out.width > 0 && out.height > 0 ? out.Cells() : 0;
  for (size_t i = 0; i < n; ++i) {
    // Code 127 takes part as a number; a difference beyond 120 folds to a negative value.
    const int x = a.data[i], y = b.data[i];
    const int d = FoldedDirectionDifference(x, y);
    const bool counted = ((x | y) & kBackgroundFlag) == 0 && d > 6;
    out.data[i] = static_cast<uint8_t>(counted ? d : 0);
  }
}

}  // namespace kiv
