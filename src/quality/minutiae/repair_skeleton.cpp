#include "quality/minutiae/repair_skeleton.h"
namespace kiv {
size_t RepairSkeletonScratchSize(int bw, int bh) { return 2 * static_cast<size_t>(bw > 0 ? bw : 0) * (bh > 0 ? bh : 0); }
void RepairSkeleton(int, int, int, int, uint8_t*, uint8_t*) {}
}  // namespace kiv
