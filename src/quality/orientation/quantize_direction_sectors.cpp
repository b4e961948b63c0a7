// Direction codes to eight sectors.
#include "quality/orientation/quantize_direction_sectors.h"

#include "quality/foundation/direction_codes.h"

namespace kiv {

void QuantizeDirectionSectors(PlaneView block) {
  const int bw = block.width, bh = block.height;
  const size_t n = bw > 0 && bh > 0 ? static_cast<size_t>(bw) * bh : 0;
  for (size_t i = 0; i < n; ++i) {
    const int code = block.data[i];
    int sector;
    if (code > kDirectionSteps) {
      sector = kNoSector;
    } else if (code <= 7 || code >= 113) {
      sector = 0;
    } else {
      sector = (code + 7) / 15;  // 8..22 -> 1, ..., 98..112 -> 7
    }
    block.data[i] = static_cast<uint8_t>(sector);
  }
}

}  // namespace kiv
