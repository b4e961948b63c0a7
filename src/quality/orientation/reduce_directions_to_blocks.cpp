// Block direction codes from half-scale codes by doubled-angle vector averaging.
#include "quality/orientation/reduce_directions_to_blocks.h"

#include <algorithm>
#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/lookup_tables.h"

namespace kiv {
namespace {

// The window of block bx spans the half-scale columns 4bx - 2 .. 4bx + 5, that is the column
// groups bx - 1 and bx with group k = columns 4k + 2 .. 4k + 5 (rows likewise). The cells of a
// group of 4 x 4 are summed once, and each block adds up the four groups of its window.
// The cosine and the sine of a cell are packed into one 64-bit value (cosine in the low 32
// bits); sums of packed values unpack exactly while each sum stays within an int.
struct GroupSums {
  int64_t vectors;
  int flagged;  // cells with bit 7
  int cells;    // cells inside the half-scale plane
};

constexpr int kGroupsPerChunk = 256;

inline int LowHalf(int64_t packed) {
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(packed & 0xFFFFFFFF)));
}

inline int HighHalf(int64_t packed) {
  return static_cast<int>((packed - LowHalf(packed)) / (int64_t(1) << 32));
}

// Sums of the groups k0 .. k1 of one group row (half-scale rows y0 .. y1, possibly empty).
void SumGroups(const uint8_t* half, int w2, int y0, int y1, int k0, int k1, const int64_t* packed,
               GroupSums* out) {
  for (int k = k0; k <= k1; ++k) {
    const int x0 = 4 * k + 2;
    const int x1 = std::min(w2 - 1, 4 * k + 5);
    int64_t vectors = 0;
    int flagged = 0;
    if (x1 - x0 == 3) {  // a whole group
      // The flags of the four cells of a row as one bit in each byte of a word, added up over
      // the rows (at most 4 a byte) and then across the bytes.
      uint32_t flags = 0;
      for (int y = y0; y <= y1; ++y) {
        const uint8_t* c = half + static_cast<size_t>(y) * w2 + x0;
        vectors += (packed[c[0]] + packed[c[1]]) + (packed[c[2]] + packed[c[3]]);
        uint32_t word;
        std::memcpy(&word, c, sizeof word);
        flags += (word >> 7) & 0x01010101u;
      }
      flagged = static_cast<int>((flags * 0x01010101u) >> 24);
    } else {
      for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = half + static_cast<size_t>(y) * w2;
        for (int x = x0; x <= x1; ++x) {
          vectors += packed[row[x]];
          flagged += row[x] >> 7;
        }
      }
    }
    GroupSums& g = out[k - k0];
    g.vectors = vectors;
    g.flagged = flagged;
    g.cells = std::max(0, x1 - x0 + 1) * std::max(0, y1 - y0 + 1);
  }
}

}  // namespace

void ReduceDirectionsToBlocks(ConstPlaneView half, PlaneView block) {
  const int w2 = half.width, h2 = half.height;
  const int bw = block.width, bh = block.height;
  if (bw <= 0 || bh <= 0) return;
  std::memset(block.data, kBackgroundFlag, static_cast<size_t>(bw) * bh);
  if (bw < 3 || bh < 3) return;  // no inner block
  // Vector of each byte value: odd bytes (127 included) give none; even unflagged bytes
  // 120..126 are not direction codes and give none either. Flagged bytes are only counted.
  int64_t packed[256];
  for (int v = 0; v < 256; ++v) {
    const bool vector = (v & 1) == 0 && v < kDirectionSteps;
    const int64_t c = vector ? kCosine3[v] : 0;
    const int64_t sn = vector ? kSine3[v] : 0;
    packed[v] = (v & kBackgroundFlag) ? 0 : c + sn * (int64_t(1) << 32);
  }
  GroupSums above[kGroupsPerChunk], below[kGroupsPerChunk];
  // Inner blocks 1 .. bw - 2 use the groups 0 .. bw - 2; a chunk of groups k0 .. k1 serves the
  // blocks k0 + 1 .. k1, and the next chunk starts again at group k1.
  for (int k0 = 0; k0 + 1 <= bw - 2; k0 += kGroupsPerChunk - 1) {
    const int k1 = std::min(bw - 2, k0 + kGroupsPerChunk - 1);
    auto groupRows = [&](int l, GroupSums* out) {
      SumGroups(half.data, w2, 4 * l + 2, std::min(h2 - 1, 4 * l + 5), k0, k1, packed, out);
    };
    groupRows(0, above);
    for (int by = 1; by <= bh - 2; ++by) {
      groupRows(by, below);
      for (int bx = k0 + 1; bx <= k1; ++bx) {
        const GroupSums* g[4] = {&above[bx - 1 - k0], &above[bx - k0], &below[bx - 1 - k0],
                                 &below[bx - k0]};
        int64_t vectors = 0;
        int flagged = 0, cells = 0;
        for (const GroupSums* q : g) {
          vectors += q->vectors;
          flagged += q->flagged;
          cells += q->cells;
        }
        const int n = cells - flagged;
        if (n == 0) continue;  // stays 0x80
        const int cx = LowHalf(vectors) / (n * 100);
        const int sy = HighHalf(vectors) / (n * 100);
        int code = 0;
        if (cx != 0 || sy != 0) {
          int e = kArctangent128[sy < 0 ? -sy : sy][cx < 0 ? -cx : cx];
          if (cx < 0) e = 119 - e;
          if (sy < 0) e = 239 - e;
          code = e / 2;
        }
        if (flagged > n / 2) code |= kBackgroundFlag;
        block.data[static_cast<size_t>(by) * bw + bx] = static_cast<uint8_t>(code);
      }
      std::copy(below, below + (k1 - k0 + 1), above);
    }
  }
}

}  // namespace kiv
