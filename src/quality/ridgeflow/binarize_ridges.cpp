#include "quality/ridgeflow/binarize_ridges.h"
namespace kiv {
size_t BinarizeRidgesScratchSize(int W, int) { return size_t(W) * 16 + 64; }
void BinarizeRidges(int, int, uint8_t*, const uint8_t*, const uint8_t*, uint8_t*) {}
}  // namespace kiv
