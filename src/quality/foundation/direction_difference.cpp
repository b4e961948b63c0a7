// Folded difference of two direction planes.
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/direction_codes.h"

namespace kiv {

void DirectionDifference(uint8_t* out, const uint8_t* a, const uint8_t* b, int width, int height) {
  const size_t n = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  for (size_t i = 0; i < n; ++i) {
    // Code 127 takes part as a number; a difference beyond 120 folds to a negative value.
    const int x = a[i], y = b[i];
    const int d = FoldedDirectionDifference(x, y);
    const bool counted = ((x | y) & kBackgroundFlag) == 0 && d > 6;
    out[i] = static_cast<uint8_t>(counted ? d : 0);
  }
}

}  // namespace kiv
