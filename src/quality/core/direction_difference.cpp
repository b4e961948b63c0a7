// Folded difference of two direction planes.
#include "quality/core/direction_difference.h"

namespace kiv {

void DirectionDifference(uint8_t* out, const uint8_t* a, const uint8_t* b, int width, int height) {
  const size_t n = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  for (size_t i = 0; i < n; ++i) {
    int result = 0;
    if (((a[i] | b[i]) & 0x80) == 0) {
      // Code 127 takes part as a number; a difference beyond 120 folds to a negative value.
      int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
      if (d > 60) d = 120 - d;
      if (d > 6) result = d;
    }
    out[i] = static_cast<uint8_t>(result);
  }
}

}  // namespace kiv
