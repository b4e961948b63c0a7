// Mean of the fine and coarse strengths.
#include "quality/orientation/average_strengths.h"

#include <cstddef>

namespace kiv {

void AverageStrengths(uint8_t* mean, uint8_t* strength, const uint8_t* fineStrength,
                      const uint8_t* coarseStrength, int w2, int h2) {
  const size_t n = w2 > 0 && h2 > 0 ? static_cast<size_t>(w2) * h2 : 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t m = static_cast<uint8_t>((fineStrength[i] + coarseStrength[i]) / 2);
    mean[i] = m;
    strength[i] = m;
  }
}

}  // namespace kiv
