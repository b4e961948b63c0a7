#include "quality/ridgeflow/smooth_along_ridges.h"
namespace kiv {
size_t SmoothAlongRidgesScratchSize(int W, int) { return size_t(W) * 26 + 16384; }
void SmoothAlongRidges(int, int, uint8_t*, const uint8_t*, uint8_t*) {}
}  // namespace kiv
