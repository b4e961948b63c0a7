#include "quality/core/repair_singular_directions.h"
namespace kiv {
size_t RepairSingularDirectionsScratchSize(int W2, int H2) { return size_t(W2 / 4) * size_t(H2 / 4) + 1; }
void RepairSingularDirections(uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int, int, const SingularPointRecord&, uint8_t*) {}
}  // namespace kiv
