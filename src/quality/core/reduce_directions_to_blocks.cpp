// Block direction codes from half-scale codes by doubled-angle vector averaging.
#include "quality/core/reduce_directions_to_blocks.h"

#include <algorithm>
#include <cstring>

#include "quality/core/lookup_tables.h"

namespace kiv {

void ReduceDirectionsToBlocks(int w2, int h2, int bw, int bh, const uint8_t* half,
                              uint8_t* block) {
  if (bw <= 0 || bh <= 0) return;
  std::memset(block, 0x80, static_cast<size_t>(bw) * bh);
  // Vector of each byte value: odd bytes (127 included) give none; even unflagged bytes
  // 120..126 are not direction codes and give none either.
  int cosines[128];
  int sines[128];
  for (int v = 0; v < 128; ++v) {
    const bool vector = (v & 1) == 0 && v < 120;
    cosines[v] = vector ? kCosine3[v] : 0;
    sines[v] = vector ? kSine3[v] : 0;
  }
  for (int by = 1; by <= bh - 2; ++by) {
    const int y0 = std::max(0, 4 * by - 2);
    const int y1 = std::min(h2 - 1, 4 * by + 5);
    for (int bx = 1; bx <= bw - 2; ++bx) {
      const int x0 = std::max(0, 4 * bx - 2);
      const int x1 = std::min(w2 - 1, 4 * bx + 5);
      int n = 0;
      int flagged = 0;
      int sumCos = 0;
      int sumSin = 0;
      for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = half + static_cast<size_t>(y) * w2;
        for (int x = x0; x <= x1; ++x) {
          const int v = row[x];
          if (v & 0x80) {
            ++flagged;
          } else {
            ++n;
            sumCos += cosines[v];
            sumSin += sines[v];
          }
        }
      }
      if (n == 0) continue;
      const int cx = sumCos / (n * 100);
      const int sy = sumSin / (n * 100);
      int code = 0;
      if (cx != 0 || sy != 0) {
        int e = kArctangent128[sy < 0 ? -sy : sy][cx < 0 ? -cx : cx];
        if (cx < 0) e = 119 - e;
        if (sy < 0) e = 239 - e;
        code = e / 2;
      }
      if (flagged > n / 2) code |= 0x80;
      block[static_cast<size_t>(by) * bw + bx] = static_cast<uint8_t>(code);
    }
  }
}

}  // namespace kiv
