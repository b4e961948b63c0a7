// Fine and coarse half-scale direction planes from one set of directional differences.
#include "quality/orientation/estimate_half_directions.h"

#include "quality/orientation/estimate_window_directions.h"
#include "quality/orientation/measure_directional_differences.h"

#include <algorithm>

namespace kiv {

static size_t DifferenceBytes(int w2, int h2) {
  // Rounded up so that the window scratch after it stays 8-byte aligned.
  return (4 * static_cast<size_t>(w2) * h2 + 7) & ~static_cast<size_t>(7);
}

size_t EstimateHalfDirectionsScratchSize(int w2, int h2) {
  if (w2 <= 0 || h2 <= 0) return 1;
  return DifferenceBytes(w2, h2) +
         std::max(EstimateWindowDirectionsScratchSize(w2, h2, kFineDirectionRadius),
                  EstimateWindowDirectionsScratchSize(w2, h2, kCoarseDirectionRadius));
}

void EstimateHalfDirections(const uint8_t* work, int width, uint8_t* fineDirection,
                            uint8_t* coarseDirection, uint8_t* fineStrength,
                            uint8_t* coarseStrength, const uint8_t* halfClass, int w2, int h2,
                            void* scratch) {
  if (w2 <= 0 || h2 <= 0) return;
  uint8_t* differences = static_cast<uint8_t*>(scratch);
  void* windowScratch = differences + DifferenceBytes(w2, h2);
  MeasureDirectionalDifferences(work, width, differences, w2, h2, halfClass);
  EstimateWindowDirections(differences, fineStrength, fineDirection, halfClass, w2, h2,
                           kFineDirectionRadius, windowScratch);
  EstimateWindowDirections(differences, coarseStrength, coarseDirection, halfClass, w2, h2,
                           kCoarseDirectionRadius, windowScratch);
}

}  // namespace kiv
