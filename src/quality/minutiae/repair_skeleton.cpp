// Skeleton repair schedule. Reads the 0/1 skeleton from thinning and leaves the repaired,
// labelled skeleton in place. The blocks are repaired one at a time, always the not yet repaired
// interior block with the fewest endings and junctions next (ties in row order); after each
// repair the window around the block is relabelled and only the counts of the 3 x 3 blocks
// around it are refreshed. Most repairs change nothing; then the relabelling and the recount are
// passed over where they would change nothing either (see RepairSkeleton).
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

// Every pixel a block's repair steps write lies within this many pixels of the block: spur walks
// take at most 14 steps from an ending in the block, bridges join endings at most 10 pixels
// apart, branch traces hold at most 13 points and the relabelled windows reach 10 pixels out.
constexpr int kRepairReach = 16;
constexpr int kSnapshotSide = kBlockSize + 2 * kRepairReach;

// Flags of a block: every skeleton pixel of it has the label its neighbours give; its count is
// what a recount would give.
constexpr uint8_t kLabelsHold = 1;
constexpr uint8_t kCountHolds = 2;

// The pixels of the window [x0, x1) x [y0, y1) (at most kSnapshotSide square) copied to or
// compared with a snapshot.
struct Snapshot {
  int x0, y0, x1, y1;
  uint8_t* bytes;
};

// Copies or compares n bytes (at most kSnapshotSide) 8 at a time while they last; a whole
// snapshot row (the usual case) has a fixed length, which the compiler unrolls.
inline void CopyRow(uint8_t* to, const uint8_t* from, int n) {
  if (n == kSnapshotSide) {
    std::memcpy(to, from, kSnapshotSide);
    return;
  }
  int i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(to + i, from + i, 8);
  for (; i < n; ++i) to[i] = from[i];
}
inline uint64_t Difference8(const uint8_t* a, const uint8_t* b) {
  uint64_t u, v;
  std::memcpy(&u, a, 8);
  std::memcpy(&v, b, 8);
  return u ^ v;
}
inline bool SameRow(const uint8_t* a, const uint8_t* b, int n) {
  uint64_t differ = 0;
  if (n == kSnapshotSide) {
    for (int i = 0; i < kSnapshotSide; i += 8) differ |= Difference8(a + i, b + i);
    return differ == 0;
  }
  int i = 0;
  for (; i + 8 <= n; i += 8) differ |= Difference8(a + i, b + i);
  for (; i < n; ++i) differ |= a[i] ^ b[i];
  return differ == 0;
}

void TakeSnapshot(ConstPlaneView image, Snapshot* s) {
  for (int y = s->y0; y < s->y1; ++y) {
    CopyRow(s->bytes + (y - s->y0) * kSnapshotSide,
            image.data + static_cast<long>(y) * image.width + s->x0, s->x1 - s->x0);
  }
}

bool SnapshotHolds(ConstPlaneView image, const Snapshot& s) {
  for (int y = s.y0; y < s.y1; ++y) {
    if (!SameRow(s.bytes + (y - s.y0) * kSnapshotSide,
                 image.data + static_cast<long>(y) * image.width + s.x0, s.x1 - s.x0))
      return false;
  }
  return true;
}

// The smallest window holding every pixel that differs from the snapshot; false when none does.
bool ChangedWindow(ConstPlaneView image, const Snapshot& s, int* cx0, int* cy0, int* cx1,
                   int* cy1) {
  const int n = s.x1 - s.x0;
  int left = n, right = 0, top = s.y1, bottom = s.y0;
  for (int y = s.y0; y < s.y1; ++y) {
    const uint8_t* a = s.bytes + (y - s.y0) * kSnapshotSide;
    const uint8_t* b = image.data + static_cast<long>(y) * image.width + s.x0;
    if (SameRow(a, b, n)) continue;
    int i = 0, j = n;
    while (a[i] == b[i]) ++i;
    while (a[j - 1] == b[j - 1]) --j;
    left = Min(left, i);
    right = Max(right, j);
    top = Min(top, y);
    bottom = y + 1;
  }
  *cx0 = s.x0 + left;
  *cx1 = s.x0 + right;
  *cy0 = top;
  *cy1 = bottom;
  return bottom > top;
}

}  // namespace

size_t RepairSkeletonScratchSize(int bw, int bh) {
  if (bw <= 0 || bh <= 0) return 0;
  // Count plane, done plane, selection key plane, flag plane, the smallest key of each block row
  // and the snapshot of one block's surroundings.
  return 4 * static_cast<size_t>(bw) * static_cast<size_t>(bh) + static_cast<size_t>(bh) +
         static_cast<size_t>(kSnapshotSide) * kSnapshotSide;
}

void RepairSkeleton(PlaneView image, uint8_t* scratch) {
  const int width = image.width, height = image.height;
  const int bw = width / kBlockSize, bh = height / kBlockSize;
  // The interior, [margin, ix1) x [margin, iy1), leaves out the outer ring of blocks.
  constexpr int margin = kBlockSize;
  const int ix1 = width - margin, iy1 = height - margin;
  const bool labelledByRows = LabelSkeletonByRows(margin, margin, ix1, iy1, image);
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
  uint8_t* flags = keys + blocks;
  uint8_t* rowMin = flags + blocks;  // smallest key of each block row
  for (long i = 0; i < 4 * blocks + bh; ++i) scratch[i] = 0;
  CountSpecialPixels(width, height, bw, image.data, margin, margin, ix1, iy1, counts, scan);
  Snapshot snapshot{0, 0, 0, 0, rowMin + bh};

  // After the first labelling, the labels hold in the blocks inside the labelled window (when it
  // was labelled row by row) and in blocks without skeleton pixels; every count holds.
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      bool holds = labelledByRows && bx >= 1 && by >= 1 && kBlockSize * (bx + 1) <= ix1 &&
                   kBlockSize * (by + 1) <= iy1;
      for (int y = kBlockSize * by; !holds && y < kBlockSize * (by + 1); ++y) {
        const uint8_t* row = image.data + static_cast<long>(y) * width + kBlockSize * bx;
        holds = true;
        for (int x = 0; x < kBlockSize; ++x) holds = holds && row[x] == 0;
        if (!holds) break;
        holds = y + 1 == kBlockSize * (by + 1);
      }
      flags[static_cast<long>(by) * bw + bx] = (holds ? kLabelsHold : 0) | kCountHolds;
    }
  }
  // Clears flag from the blocks meeting [x0, x1) x [y0, y1), or sets it on the blocks inside it.
  auto clearFlag = [&](uint8_t flag, int x0, int y0, int x1, int y1) {
    for (int by = Max(y0, 0) / kBlockSize; by <= Min(y1 - 1, kBlockSize * bh - 1) / kBlockSize;
         ++by) {
      for (int bx = Max(x0, 0) / kBlockSize; bx <= Min(x1 - 1, kBlockSize * bw - 1) / kBlockSize;
           ++bx)
        flags[static_cast<long>(by) * bw + bx] &= static_cast<uint8_t>(~flag);
    }
  };
  auto setFlagInside = [&](uint8_t flag, int x0, int y0, int x1, int y1) {
    for (int by = (y0 + kBlockSize - 1) / kBlockSize; kBlockSize * (by + 1) <= y1 && by < bh;
         ++by) {
      for (int bx = (x0 + kBlockSize - 1) / kBlockSize; kBlockSize * (bx + 1) <= x1 && bx < bw;
           ++bx)
        flags[static_cast<long>(by) * bw + bx] |= flag;
    }
  };
  // Whether flag is set on every block meeting [x0, x1) x [y0, y1); false when the window
  // reaches past the blocks.
  auto allHold = [&](uint8_t flag, int x0, int y0, int x1, int y1) {
    if (x0 < 0 || y0 < 0 || x1 > kBlockSize * bw || y1 > kBlockSize * bh) return false;
    for (int by = y0 / kBlockSize; by <= (y1 - 1) / kBlockSize; ++by) {
      for (int bx = x0 / kBlockSize; bx <= (x1 - 1) / kBlockSize; ++bx) {
        if ((flags[static_cast<long>(by) * bw + bx] & flag) == 0) return false;
      }
    }
    return true;
  };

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
    snapshot.x0 = Max(wx0 - kRepairReach, 0);
    snapshot.y0 = Max(wy0 - kRepairReach, 0);
    snapshot.x1 = Min(wx0 + kBlockSize + kRepairReach, width);
    snapshot.y1 = Min(wy0 + kBlockSize + kRepairReach, height);
    TakeSnapshot(image, &snapshot);
    PruneSpurs(wx0, wy0, wx1, wy1, 14, 6, image);
    BridgeRidgeGaps(wx0, wy0, wx1, wy1, image);
    CleanBifurcations(wx0, wy0, wx1, wy1, image);
    // The second spur pruning and bridging act on the plane as the first found it when nothing
    // has changed since, and so change nothing either.
    const bool stepsChangedNothing = SnapshotHolds(image, snapshot);
    if (!stepsChangedNothing) {
      PruneSpurs(wx0, wy0, wx1, wy1, 14, 6, image);
      BridgeRidgeGaps(wx0, wy0, wx1, wy1, image);
    }
    // The relabelled window as LabelSkeleton clips it. When the steps changed nothing and the
    // labels hold in every block the window meets, relabelling changes nothing either, and then
    // neither does a recount of counts that hold.
    int lx0 = wx0 - 10, ly0 = wy0 - 10, lx1 = wx1 + 10, ly1 = wy1 + 10;
    ClipWindow(2, 8, width - 1, height - 1, &lx0, &ly0, &lx1, &ly1);
    const bool unchanged = stepsChangedNothing && allHold(kLabelsHold, lx0, ly0, lx1, ly1);
    const int nx0 = Max(bx - 1, 0), nx1 = Min(bx + 1, bw - 1);
    const int ny0 = Max(by - 1, 0), ny1 = Min(by + 1, bh - 1);
    bool recount = true;
    if (unchanged) {
      recount = !allHold(kCountHolds, kBlockSize * nx0, kBlockSize * ny0, kBlockSize * (nx1 + 1),
                         kBlockSize * (ny1 + 1));
    } else {
      const bool byRows = LabelSkeletonByRows(wx0 - 10, wy0 - 10, wx1 + 10, wy1 + 10, image);
      int cx0, cy0, cx1, cy1;
      if (ChangedWindow(image, snapshot, &cx0, &cy0, &cx1, &cy1)) {
        // A changed pixel changes the labels its neighbours should have.
        clearFlag(kLabelsHold | kCountHolds, cx0 - 1, cy0 - 1, cx1 + 1, cy1 + 1);
      }
      if (byRows) setFlagInside(kLabelsHold, lx0, ly0, lx1, ly1);
    }

    done[static_cast<long>(by) * bw + bx] = 1;
    if (recount) {
      for (int y = ny0; y <= ny1; ++y) {
        for (int x = nx0; x <= nx1; ++x) counts[static_cast<long>(y) * bw + x] = 0;
      }
      CountSpecialPixels(width, height, bw, image.data, Max(kBlockSize * (bx - 1), margin),
                         Max(kBlockSize * (by - 1), margin), Min(kBlockSize * (bx + 2), ix1),
                         Min(kBlockSize * (by + 2), iy1), counts, scan);
      setFlagInside(kCountHolds, kBlockSize * nx0, kBlockSize * ny0, kBlockSize * (nx1 + 1),
                    kBlockSize * (ny1 + 1));
    }
    for (int y = ny0; y <= ny1; ++y) {
      for (int x = nx0; x <= nx1; ++x) updateKey(static_cast<long>(y) * bw + x);
    }
    for (int y = Max(by - 1, 1); y <= Min(by + 1, bh - 2); ++y) refreshRow(y);
  }
}

}  // namespace kiv
