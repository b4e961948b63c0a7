#include "quality/ridgeflow/find_singular_points.h"
namespace kiv {
size_t FindSingularPointsScratchSize(int W, int H) { return size_t(W / 8) * size_t(H / 8) * 2 + 1; }
void FindSingularPoints(int, int, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, SingularPointRecord* record, uint8_t*) { *record = SingularPointRecord(); }
}  // namespace kiv
