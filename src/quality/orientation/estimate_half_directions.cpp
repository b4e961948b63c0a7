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

void EstimateHalfDirections(ConstPlaneView work, ConstPlaneView halfClass, PlaneView fineDirection,
                            PlaneView coarseDirection, PlaneView fineStrength,
                            PlaneView coarseStrength, void* scratch) {
  if (halfClass.width <= 0 || halfClass.height <= 0) return;
  uint8_t* differences = static_cast<uint8_t*>(scratch);
  void* windowScratch = differences + DifferenceBytes(halfClass.width, halfClass.height);
  MeasureDirectionalDifferences(work, halfClass, differences);
  EstimateWindowDirections(differences, halfClass, kFineDirectionRadius, fineDirection,
                           fineStrength, windowScratch);
  EstimateWindowDirections(differences, halfClass, kCoarseDirectionRadius, coarseDirection,
                           coarseStrength, windowScratch);
}

}  // namespace kiv
