// Doubled-angle smoothing of the block direction plane.
#include "quality/orientation/smooth_block_directions.h"

#include <algorithm>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/lookup_tables.h"

namespace kiv {

size_t SmoothBlockDirectionsScratchSize(int bw, int bh) {
  return bw > 0 && bh > 0 ? 2 * sizeof(int) * static_cast<size_t>(bw) * bh : 1;
}

void SmoothBlockDirections(int radius, PlaneView block, void* scratch) {
  const int bw = block.width, bh = block.height;
  if (bw < 3 || bh < 3) return;  // no inner block
  radius = std::max(0, std::min(radius, std::max(bw, bh)));
  const int n = bw * bh;
  int* cosines = static_cast<int*>(scratch);
  int* sines = cosines + n;
  DoubledAngleVectors(cosines, sines, block.data, n);  // all before any block changes
  for (int y = 1; y <= bh - 2; ++y) {
    const int y0 = std::max(0, y - radius);
    const int y1 = std::min(bh - 1, y + radius);
    for (int x = 1; x <= bw - 2; ++x) {
      uint8_t* cell = block.data + y * bw + x;
      if ((*cell & ~kBackgroundFlag) >= kDirectionSteps) continue;
      const int x0 = std::max(0, x - radius);
      const int x1 = std::min(bw - 1, x + radius);
      long long sumCos = 0;
      long long sumSin = 0;
      int count = 0;
      for (int yy = y0; yy <= y1; ++yy) {
        for (int xx = x0; xx <= x1; ++xx) {
          const int i = yy * bw + xx;
          if (cosines[i] == 0 && sines[i] == 0) continue;
          sumCos += cosines[i];
          sumSin += sines[i];
          ++count;
        }
      }
      if (count == 0) {
        *cell |= kBackgroundFlag;
        continue;
      }
      const int cx = static_cast<int>(sumCos / count);
      const int sy = static_cast<int>(sumSin / count);
      if (cx == 0 && sy == 0) {
        *cell |= kBackgroundFlag;
      } else {
        *cell = static_cast<uint8_t>(VectorAngle240(cx, sy) / 2);
      }
    }
  }
}

}  // namespace kiv
