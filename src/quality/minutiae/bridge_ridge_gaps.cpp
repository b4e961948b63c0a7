#include "quality/minutiae/bridge_ridge_gaps.h"
namespace kiv {
void BridgeRidgeGaps(int, int, int, int, int, int, uint8_t*) {}
int IsMutualPartner(int, int, int, int, int, int, const uint8_t*) { return 0; }
bool IsGapClear(int, int, int, int, int, int, const uint8_t*) { return false; }
bool TouchesOtherRidge(int, int, const uint8_t*, int, int, int, int, int, int) { return false; }
void DrawSkeletonLine(int, int, int, int, int, int, uint8_t*) {}
}  // namespace kiv
