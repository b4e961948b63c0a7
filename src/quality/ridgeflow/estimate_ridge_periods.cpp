#include "quality/ridgeflow/estimate_ridge_periods.h"
namespace kiv {
size_t EstimateRidgePeriodsScratchSize(int W, int H) { return size_t(W / 8 + 1) * size_t(H / 8 + 1) * 64; }
void EstimateRidgePeriods(int, int, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*) {}
}  // namespace kiv
