// Skeleton repair schedule. Reads the 0/1 skeleton from thinning and leaves the repaired,
// labelled skeleton in place. The blocks are repaired one at a time, always the not yet repaired
// interior block with the fewest endings and junctions next (ties in row order); after each
// repair only the counts of the 3 x 3 blocks around it are refreshed.
#include "quality/minutiae/repair_skeleton.h"

#include <cstring>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/minutiae/bridge_ridge_gaps.h"
#include "quality/minutiae/byte_scan.h"
#include "quality/minutiae/clean_bifurcations.h"
#include "quality/minutiae/skeleton_labels.h"

namespace kiv {
namespace {

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Number of set bits of a byte.
inline int BitCount8(unsigned v) {
  v = v - ((v >> 1) & 0x55u);
  v = (v & 0x33u) + ((v >> 2) & 0x33u);
  return static_cast<int>((v + (v >> 4)) & 0x0Fu);
}

// Adds the pixels labelled above 1 in [x0, x1) x [y0, y1) to the counts of their blocks; x0 is
// a multiple of the block size, so each byte of a 64-pixel row mask covers one block.
void CountSpecialPixels(int width, int height, int bw, const uint8_t* image, int x0, int y0, int x1,
                        int y1, uint8_t* counts, ByteScan scan) {
  const uint8_t* planeEnd = image + static_cast<long>(width) * height;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = image + static_cast<long>(y) * width;
    uint8_t* blockRow = counts + static_cast<long>(y / kBlockSize) * bw;
    for (int x = x0; x < x1; x += 64) {
      uint64_t m = WindowMask64<ByteTest::kAtLeast>(row, x, x1, kSkeletonRidge + 1, planeEnd, scan);
      while (m != 0) {
        const int b = LowestBit(m) >> 3;
        blockRow[x / kBlockSize + b] =
            static_cast<uint8_t>(blockRow[x / kBlockSize + b] + BitCount8((m >> (8 * b)) & 0xFFu));
        m &= ~(uint64_t{0xFF} << (8 * b));
      }
    }
  }
}

}  // namespace

size_t RepairSkeletonScratchSize(int bw, int bh) {
  if (bw <= 0 || bh <= 0) return 0;
  // Count plane, done plane, selection key plane, and the smallest key of each block row.
  return 3 * static_cast<size_t>(bw) * static_cast<size_t>(bh) + static_cast<size_t>(bh);
}

void RepairSkeleton(PlaneView image, uint8_t* scratch) {
  const int width = image.width, height = image.height;
  const int bw = width / kBlockSize, bh = height / kBlockSize;
  // The interior, [margin, ix1) x [margin, iy1), leaves out the outer ring of blocks.
  constexpr int margin = kBlockSize;
  const int ix1 = width - margin, iy1 = height - margin;
  LabelSkeleton(margin, margin, ix1, iy1, image);
  if (scratch == nullptr || bw != width / kBlockSize || bh != height / kBlockSize || bw < 3 ||
      bh < 3 || ix1 <= margin || iy1 <= margin)
    return;
  const ByteScan scan = CurrentByteScan();
  const long blocks = static_cast<long>(bw) * bh;
  uint8_t* counts = scratch;
  uint8_t* done = scratch + blocks;
  // Selection key of each block: its count when it may be selected (not done, count 1..99),
  // else 100.
  uint8_t* keys = done + blocks;
  uint8_t* rowMin = keys + blocks;  // smallest key of each block row
  for (long i = 0; i < 3 * blocks + bh; ++i) scratch[i] = 0;
  CountSpecialPixels(width, height, bw, image.data, margin, margin, ix1, iy1, counts, scan);

  constexpr uint8_t kNotEligible = 100;
  auto updateKey = [&](long i) {
    keys[i] = done[i] == 0 && counts[i] >= 1 && counts[i] <= 99 ? counts[i] : kNotEligible;
  };
  // Only the three rows around a repaired block change, so only they are recomputed; the outer
  // ring of blocks never qualifies.
  auto refreshRow = [&](int y) {
    const uint8_t* k = keys + static_cast<long>(y) * bw;
    uint8_t m = kNotEligible;
    for (int x = 1; x <= bw - 2; ++x) m = k[x] < m ? k[x] : m;
    rowMin[y] = m;
  };
  for (long i = 0; i < blocks; ++i) updateKey(i);
  for (int y = 1; y <= bh - 2; ++y) refreshRow(y);

  for (;;) {
    // The smallest key, then the first row and the first block of that row holding it.
    uint8_t best = kNotEligible;
    for (int y = 1; y <= bh - 2; ++y) best = rowMin[y] < best ? rowMin[y] : best;
    if (best == kNotEligible) return;
    const int by = static_cast<int>(
        static_cast<const uint8_t*>(std::memchr(rowMin + 1, best, static_cast<size_t>(bh - 2))) -
        rowMin);
    const uint8_t* keyRow = keys + static_cast<long>(by) * bw;
    const int bx = static_cast<int>(
        static_cast<const uint8_t*>(std::memchr(keyRow + 1, best, static_cast<size_t>(bw - 2))) -
        keyRow);

    const int wx0 = kBlockSize * bx, wy0 = kBlockSize * by;
    const int wx1 = Min(wx0 + kBlockSize, ix1), wy1 = Min(wy0 + kBlockSize, iy1);
    PruneSpurs(wx0, wy0, wx1, wy1, 14, 6, image);
    BridgeRidgeGaps(wx0, wy0, wx1, wy1, image);
    CleanBifurcations(wx0, wy0, wx1, wy1, image);
    PruneSpurs(wx0, wy0, wx1, wy1, 14, 6, image);
    BridgeRidgeGaps(wx0, wy0, wx1, wy1, image);
    LabelSkeleton(wx0 - 10, wy0 - 10, wx1 + 10, wy1 + 10, image);

    done[static_cast<long>(by) * bw + bx] = 1;
    const int nx0 = Max(bx - 1, 0), nx1 = Min(bx + 1, bw - 1);
    const int ny0 = Max(by - 1, 0), ny1 = Min(by + 1, bh - 1);
    for (int y = ny0; y <= ny1; ++y) {
      for (int x = nx0; x <= nx1; ++x) counts[static_cast<long>(y) * bw + x] = 0;
    }
    CountSpecialPixels(width, height, bw, image.data, Max(kBlockSize * (bx - 1), margin),
                       Max(kBlockSize * (by - 1), margin), Min(kBlockSize * (bx + 2), ix1),
                       Min(kBlockSize * (by + 2), iy1), counts, scan);
    for (int y = ny0; y <= ny1; ++y) {
      for (int x = nx0; x <= nx1; ++x) updateKey(static_cast<long>(y) * bw + x);
    }
    for (int y = Max(by - 1, 1); y <= Min(by + 1, bh - 2); ++y) refreshRow(y);
  }
}

}  // namespace kiv
