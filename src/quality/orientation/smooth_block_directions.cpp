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
  // A block's new code from the sums of the vectors of its window and their count (blocks
  // without a vector add nothing).
  auto resolve = [](uint8_t* cell, long long sumCos, long long sumSin, int count) {
    if (count == 0) {
      *cell |= kBackgroundFlag;
      return;
    }
    const int cx = static_cast<int>(sumCos / count);
    const int sy = static_cast<int>(sumSin / count);
    if (cx == 0 && sy == 0) {
      *cell |= kBackgroundFlag;
    } else {
      *cell = static_cast<uint8_t>(VectorAngle240(cx, sy) / 2);
    }
  };
  if (radius == 1) {
    // The 3 x 3 windows of the inner blocks lie inside the plane: the sums of the window's three
    // columns (over its three rows) roll along the row, one new column per block.
    struct Column {
      int cos, sin, count;
    };
    for (int y = 1; y <= bh - 2; ++y) {
      const size_t up = static_cast<size_t>(y - 1) * bw;
      auto column = [&](int x) {
        Column c{0, 0, 0};
        for (size_t i = up + x; i <= up + x + 2 * static_cast<size_t>(bw); i += bw) {
          c.cos += cosines[i];
          c.sin += sines[i];
          c.count += (cosines[i] | sines[i]) != 0;
        }
        return c;
      };
      Column left = column(0), middle = column(1);
      for (int x = 1; x <= bw - 2; ++x) {
        const Column right = column(x + 1);
        uint8_t* cell = block.data + static_cast<size_t>(y) * bw + x;
        if ((*cell & ~kBackgroundFlag) < kDirectionSteps) {
          resolve(cell, left.cos + middle.cos + right.cos, left.sin + middle.sin + right.sin,
                  left.count + middle.count + right.count);
        }
        left = middle;
        middle = right;
      }
    }
    return;
  }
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
      resolve(cell, sumCos, sumSin, count);
    }
  }
}

}  // namespace kiv
