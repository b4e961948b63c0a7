// Block direction codes from half-scale codes by doubled-angle vector averaging.
#include "quality/core/reduce_directions_to_blocks.h"

#include <algorithm>
#include <cstring>

#include "quality/core/lookup_tables.h"

namespace kiv {
namespace {

// Sums over the rows of one block's window, per half-scale column.
struct ColumnSums {
  int cosines;
  int sines;
  int count;    // cells without bit 7
  int flagged;  // cells with bit 7
};

constexpr int kBlocksPerChunk = 128;
constexpr int kChunkColumns = 4 * kBlocksPerChunk + 4;

}  // namespace

void ReduceDirectionsToBlocks(int w2, int h2, int bw, int bh, const uint8_t* half,
                              uint8_t* block) {
  if (bw <= 0 || bh <= 0) return;
  std::memset(block, 0x80, static_cast<size_t>(bw) * bh);
  // Vector of each byte value: odd bytes (127 included) give none; even unflagged bytes
  // 120..126 are not direction codes and give none either. Flagged bytes are only counted.
  int cosines[256];
  int sines[256];
  for (int v = 0; v < 256; ++v) {
    const bool vector = (v & 1) == 0 && v < 120;
    cosines[v] = vector ? kCosine3[v] : 0;
    sines[v] = vector ? kSine3[v] : 0;
  }
  ColumnSums columns[kChunkColumns];
  // Inner blocks 1 .. bw - 2, in chunks; block bx reads columns 4bx - 2 .. 4bx + 5.
  for (int bx0 = 1; bx0 <= bw - 2; bx0 += kBlocksPerChunk) {
    const int bx1 = std::min(bw - 2, bx0 + kBlocksPerChunk - 1);
    const int firstColumn = 4 * bx0 - 2;  // columns[0] is this half-scale column
    const int c0 = std::max(0, firstColumn);
    const int c1 = std::min(w2 - 1, 4 * bx1 + 5);
    for (int by = 1; by <= bh - 2; ++by) {
      std::memset(columns, 0, sizeof(columns));
      const int y0 = std::max(0, 4 * by - 2);
      const int y1 = std::min(h2 - 1, 4 * by + 5);
      for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = half + static_cast<size_t>(y) * w2;
        for (int x = c0; x <= c1; ++x) {
          const int v = row[x];
          ColumnSums& c = columns[x - firstColumn];
          c.cosines += cosines[v];
          c.sines += sines[v];
          c.flagged += v >> 7;
          c.count += 1 - (v >> 7);
        }
      }
      for (int bx = bx0; bx <= bx1; ++bx) {
        int sumCos = 0, sumSin = 0, n = 0, flagged = 0;
        // Columns outside the plane were never added to and hold 0.
        for (int k = 0; k < 8; ++k) {
          const ColumnSums& c = columns[4 * (bx - bx0) + k];
          sumCos += c.cosines;
          sumSin += c.sines;
          n += c.count;
          flagged += c.flagged;
        }
        if (n == 0) continue;  // stays 0x80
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
}

}  // namespace kiv
