// Mean of the fine and coarse strengths.
#include "quality/orientation/average_strengths.h"

#include <cstddef>

namespace kiv {

void AverageStrengths(ConstPlaneView fineStrength, ConstPlaneView coarseStrength, PlaneView mean,
                      PlaneView strength) {
  const size_t n = mean.width > 0 && mean.height > 0 ? mean.Cells() : 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t m = static_cast<uint8_t>((fineStrength.data[i] + coarseStrength.data[i]) / 2);
    mean.data[i] = m;
    strength.data[i] = m;
  }
}

}  // namespace kiv
