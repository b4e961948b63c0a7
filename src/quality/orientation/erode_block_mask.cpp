// Four-neighbour erosion of the block foreground plane.
#include "quality/orientation/erode_block_mask.h"

#include <cstring>

namespace kiv {

size_t ErodeBlockMaskScratchSize(int bw, int bh) {
  return bw > 0 && bh > 0 ? static_cast<size_t>(bw) * bh : 1;
}

void ErodeBlockMask(PlaneView foreground, void* scratch) {
  const int bw = foreground.width, bh = foreground.height;
  if (bw < 3 || bh < 3) return;  // no inner cell
  uint8_t* before = static_cast<uint8_t*>(scratch);
  std::memcpy(before, foreground.data, static_cast<size_t>(bw) * bh);
  for (int y = 1; y <= bh - 2; ++y) {
    const uint8_t* b = before + static_cast<size_t>(y) * bw;
    uint8_t* out = foreground.data + static_cast<size_t>(y) * bw;
    for (int x = 1; x <= bw - 2; ++x) {
      if (b[x] != 0 && (b[x - 1] == 0 || b[x + 1] == 0 || b[x - bw] == 0 || b[x + bw] == 0)) {
        out[x] = 0;
      }
    }
  }
}

}  // namespace kiv
