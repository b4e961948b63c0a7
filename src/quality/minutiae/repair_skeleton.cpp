// Skeleton repair schedule. Reads the 0/1 skeleton from thinning and leaves the repaired,
// labelled skeleton in place. The blocks are repaired one at a time, always the not yet repaired
// interior block with the fewest endings and junctions next (ties in row order); after each
// repair only the counts of the 3 x 3 blocks around it are refreshed.
#include "quality/minutiae/repair_skeleton.h"

#include "quality/minutiae/bridge_ridge_gaps.h"
#include "quality/minutiae/clean_bifurcations.h"
#include "quality/minutiae/skeleton_labels.h"

namespace kiv {
namespace {

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Adds the pixels labelled above 1 in [x0, x1) x [y0, y1) to the counts of their blocks.
void CountSpecialPixels(int width, int blocksWide, const uint8_t* image, int x0, int y0, int x1, int y1,
                        uint8_t* counts) {
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = image + static_cast<long>(y) * width;
    uint8_t* blockRow = counts + static_cast<long>(y / 8) * blocksWide;
    for (int x = x0; x < x1; ++x) {
      if (row[x] > kSkeletonRidge) ++blockRow[x / 8];
    }
  }
}

}  // namespace

size_t RepairSkeletonScratchSize(int blocksWide, int blocksHigh) {
  if (blocksWide <= 0 || blocksHigh <= 0) return 0;
  return 2 * static_cast<size_t>(blocksWide) * static_cast<size_t>(blocksHigh);
}

void RepairSkeleton(int width, int height, int blocksWide, int blocksHigh, uint8_t* image, uint8_t* scratch) {
  const int ix1 = width - 8, iy1 = height - 8;  // the interior is [8, ix1) x [8, iy1)
  LabelSkeleton(width, height, 8, 8, ix1, iy1, image);
  if (scratch == nullptr || blocksWide != width / 8 || blocksHigh != height / 8 || blocksWide < 3 || blocksHigh < 3 || ix1 <= 8 || iy1 <= 8) return;
  const int bw = blocksWide, bh = blocksHigh;
  const long blocks = static_cast<long>(bw) * bh;
  uint8_t* counts = scratch;
  uint8_t* done = scratch + blocks;
  for (long i = 0; i < 2 * blocks; ++i) scratch[i] = 0;
  CountSpecialPixels(width, bw, image, 8, 8, ix1, iy1, counts);

  for (;;) {
    int best = 100, bx = -1, by = -1;
    for (int y = 1; y <= bh - 2 && best > 1; ++y) {
      const uint8_t* c = counts + static_cast<long>(y) * bw;
      const uint8_t* d = done + static_cast<long>(y) * bw;
      for (int x = 1; x <= bw - 2; ++x) {
        if (d[x] == 0 && c[x] >= 1 && c[x] < best) {
          best = c[x];
          bx = x;
          by = y;
          if (best == 1) break;
        }
      }
    }
    if (bx < 0) return;

    const int wx0 = 8 * bx, wy0 = 8 * by;
    const int wx1 = Min(8 * bx + 8, ix1), wy1 = Min(8 * by + 8, iy1);
    PruneSpurs(width, height, wx0, wy0, wx1, wy1, image, 14, 6);
    BridgeRidgeGaps(width, height, wx0, wy0, wx1, wy1, image);
    CleanBifurcations(width, height, wx0, wy0, wx1, wy1, image);
    PruneSpurs(width, height, wx0, wy0, wx1, wy1, image, 14, 6);
    BridgeRidgeGaps(width, height, wx0, wy0, wx1, wy1, image);
    LabelSkeleton(width, height, wx0 - 10, wy0 - 10, wx1 + 10, wy1 + 10, image);

    done[static_cast<long>(by) * bw + bx] = 1;
    for (int y = Max(by - 1, 0); y <= Min(by + 1, bh - 1); ++y) {
      for (int x = Max(bx - 1, 0); x <= Min(bx + 1, bw - 1); ++x) counts[static_cast<long>(y) * bw + x] = 0;
    }
    CountSpecialPixels(width, bw, image, Max(8 * (bx - 1), 8), Max(8 * (by - 1), 8), Min(8 * (bx + 2), ix1),
                       Min(8 * (by + 2), iy1), counts);
  }
}

}  // namespace kiv
