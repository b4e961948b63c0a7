// Skeleton labels, point angles, ending directions, ridge and branch tracing and spur pruning.
// LabelSkeleton and PruneSpurs change the labelled skeleton in place; the rest only read it.
#include "quality/minutiae/skeleton_labels.h"

#include <cstdlib>
#include <cstring>

#include "quality/foundation/lookup_tables.h"
#include "quality/minutiae/byte_scan.h"

namespace kiv {

const int kNeighbourDx[10] = {1, 1, 1, 0, -1, -1, -1, 0, 1, 1};
const int kNeighbourDy[10] = {1, 0, -1, -1, -1, 0, 1, 1, 1, 0};

namespace {

// Search order of the ridge walks: the four edge neighbours first (E, N, W, S), then NE, NW, SW,
// SE.
constexpr int kWalkDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int kWalkDy[8] = {0, -1, 0, 1, -1, -1, 1, 1};

// Longest spur walk PruneSpurs takes; its path then holds 2 + limit points.
constexpr int kMaxSpurSteps = 30;

// The walk's next point after the path's last two points xs/ys[0] (previous) and [1] (current):
// the first set neighbour of the current point in search order, other than the previous point
// and, on a branch, other than the previous point's four-neighbours. False at a dead end.
inline bool NextStep(int width, int height, const uint8_t* image, const int* xs, const int* ys,
                     bool branch, int* nextX, int* nextY) {
  const int px = xs[0], py = ys[0];
  const int cx = xs[1], cy = ys[1];
  const bool interior =
      cx >= 1 && cy >= 1 && cx < width - 1 && cy < height - 1;  // all neighbours inside
  for (int i = 0; i < 8; ++i) {
    const int nx = cx + kWalkDx[i];
    const int ny = cy + kWalkDy[i];
    if (!interior && !Inside(width, height, nx, ny)) continue;
    if (image[static_cast<long>(ny) * width + nx] == 0) continue;
    if (nx == px && ny == py) continue;
    if (branch && std::abs(nx - px) + std::abs(ny - py) == 1) continue;
    *nextX = nx;
    *nextY = ny;
    return true;
  }
  return false;
}

int Trace(int width, int height, const uint8_t* image, int* xs, int* ys, int* n, bool branch) {
  int count = *n;
  if (count < 2) return 0;
  while (count < kPathCapacity) {
    int nx = 0, ny = 0;
    if (!NextStep(width, height, image, xs + count - 2, ys + count - 2, branch, &nx, &ny)) {
      *n = count;
      return 0;
    }
    xs[count] = nx;
    ys[count] = ny;
    ++count;
    if (nx < 1 || nx >= width - 1 || ny < 1 || ny >= height - 1) {
      --count;  // the plane's outer pixel ring is never part of a path
      break;
    }
    const uint8_t v = image[static_cast<long>(ny) * width + nx];
    if (branch && v == kSkeletonBifurcation) {
      *n = count;
      return 2;
    }
    if (v != kSkeletonRidge) break;
  }
  *n = count;
  return (xs[count - 1] == xs[0] && ys[count - 1] == ys[0]) ? 0 : 1;
}

// Bit 0 of the eight neighbours of p in ring order SW, S, SE, E, NE, N, NW, W (bits 0..7).
inline unsigned NeighbourPattern(const uint8_t* p, long w) {
  const uint8_t* n = p - w;
  const uint8_t* s = p + w;
  return (s[-1] & 1u) | (s[0] & 1u) << 1 | (s[1] & 1u) << 2 | (p[1] & 1u) << 3 | (n[1] & 1u) << 4 |
         (n[0] & 1u) << 5 | (n[-1] & 1u) << 6 | (p[-1] & 1u) << 7;
}

struct LabelTable {
  uint8_t labels[256];
};

// Label from the neighbour pattern: the number of changes between consecutive neighbours around
// the ring is twice the crossing number (0 -> removed, 1 -> ending, 2 -> ridge, 3 -> bifurcation,
// 4 -> crossing).
constexpr LabelTable MakeLabelTable() {
  LabelTable t{};
  constexpr uint8_t kLabelOfChanges[9] = {0, 0, 3, 0, 1, 0, 5, 0, 9};
  for (unsigned m = 0; m < 256; ++m) {
    int changes = 0;
    for (int i = 0; i < 8; ++i) changes += ((m >> i) & 1) != ((m >> ((i + 1) % 8)) & 1);
    t.labels[m] = kLabelOfChanges[changes];
  }
  return t;
}

constexpr LabelTable kLabelOfPattern = MakeLabelTable();

// The labels indexed by the neighbours as they come out of three row masks: bits 0..2 SW, S, SE,
// bits 3..5 NW, N, NE, bit 6 W, bit 7 E.
constexpr LabelTable MakeRowMaskLabelTable() {
  LabelTable t{};
  for (unsigned m = 0; m < 256; ++m) {
    const unsigned pattern = (m & 7) | ((m >> 5) & 1) << 4 | ((m >> 4) & 1) << 5 |
                             ((m >> 3) & 1) << 6 | ((m >> 6) & 1) << 7 | ((m >> 7) & 1) << 3;
    t.labels[m] = kLabelOfPattern.labels[pattern];
  }
  return t;
}

constexpr LabelTable kLabelOfRowMasks = MakeRowMaskLabelTable();

// Bit i set when bit 0 of p[i] is (i = 0..63), reading nothing at or past end (those bits 0).
inline uint64_t OddBits64(const uint8_t* p, const uint8_t* end, ByteScan scan) {
  if (end - p >= 64) return Mask64<ByteTest::kOdd>(p, 0, scan);
  uint8_t tail[64] = {};
  std::memcpy(tail, p, static_cast<size_t>(end - p));
  return Mask64<ByteTest::kOdd>(tail, 0, scan);
}

// Bit j set when the ring of eight neighbours of the pixel at bit j + 1 of h (the pixels beside
// it in h, and three each in n and s above and below) changes four times between set and unset
// going round: crossing number 2, label 1. The eight changes are added bit-sliced.
inline uint64_t TwoCrossings(uint64_t n, uint64_t h, uint64_t s) {
  const uint64_t sw = s, so = s >> 1, se = s >> 2, e = h >> 2, ne = n >> 2, no = n >> 1, nw = n,
                 we = h;
  const uint64_t d0 = sw ^ so, d1 = so ^ se, d2 = se ^ e, d3 = e ^ ne;
  const uint64_t d4 = ne ^ no, d5 = no ^ nw, d6 = nw ^ we, d7 = we ^ sw;
  // Pairs, then quadruples (bits 1, 2, 4), then all eight.
  const uint64_t a0 = d0 ^ d1, a1 = d0 & d1, b0 = d2 ^ d3, b1 = d2 & d3;
  const uint64_t c0 = d4 ^ d5, c1 = d4 & d5, f0 = d6 ^ d7, f1 = d6 & d7;
  const uint64_t p0 = a0 ^ b0, pc = a0 & b0, p1 = a1 ^ b1 ^ pc, p2 = (a1 & b1) | (pc & (a1 ^ b1));
  const uint64_t q0 = c0 ^ f0, qc = c0 & f0, q1 = c1 ^ f1 ^ qc, q2 = (c1 & f1) | (qc & (c1 ^ f1));
  const uint64_t t0 = p0 ^ q0, k0 = p0 & q0;
  const uint64_t t1 = p1 ^ q1 ^ k0, k1 = (p1 & q1) | (k0 & (p1 ^ q1));
  const uint64_t t2 = p2 ^ q2 ^ k1, k2 = (p2 & q2) | (k1 & (p2 ^ q2));
  return ~t0 & ~t1 & t2 & ~k2;  // the sum is 4
}

}  // namespace

int LabelSkeleton(int x0, int y0, int x1, int y1, PlaneView image) {
  LabelSkeletonByRows(x0, y0, x1, y1, image);
  return 0;
}

bool LabelSkeletonByRows(int x0, int y0, int x1, int y1, PlaneView image) {
  const int width = image.width, height = image.height;
  ClipWindow(2, 8, width - 1, height - 1, &x0, &y0, &x1, &y1);
  if (x0 >= x1 || y0 >= y1) return true;
  const long w = width;
  // The labels are defined by a column-by-column visit in place, but a visit changes what later
  // pixels read only when it removes a pixel that has set neighbours, which happens only to a
  // pixel whose eight neighbours are all set. Isolated pixels are removed without effect on any
  // other pixel, and every other label keeps bit 0. So the window is first labelled row by row
  // (fast, cache-friendly); if a pixel with eight set neighbours turns up, the row pass stops
  // before it and the column pass runs over the window as it now stands, which gives the same
  // result as the column pass from the start.
  // The row pass goes down strips of up to 62 columns and takes the neighbours of a strip's
  // pixels from bit masks of the three rows (bit i: column x - 1 + i), each row's mask read once.
  // Labelling keeps bit 0, and an isolated pixel that goes has no set neighbour that could read
  // it, so the masks stay valid, and the order of the visits does not matter.
  bool fullySurrounded = false;  // or a value that is not a label
  const uint8_t* planeEnd = image.data + w * height;
  const ByteScan scan = CurrentByteScan();
  for (int x = x0; x < x1 && !fullySurrounded; x += 62) {
    const int xe = x1 - x < 62 ? x1 : x + 62;
    uint8_t* row = image.data + y0 * w;
    uint64_t n = OddBits64(row - w + x - 1, planeEnd, scan);
    uint64_t h = OddBits64(row + x - 1, planeEnd, scan);
    for (int y = y0; y < y1 && !fullySurrounded; ++y, row += w) {
      const uint64_t s = OddBits64(row + w + x - 1, planeEnd, scan);
      uint64_t visit = WindowMask64<ByteTest::kAtLeast>(row, x, xe, 1, planeEnd, scan);
      if ((visit & ~(h >> 1)) != 0) {  // an even value would change bit 0
        fullySurrounded = true;
        break;
      }
      // Ridge pixels (crossing number 2) already labelled 1 keep their value: only the others
      // are visited.
      if (visit != 0) {
        visit &= ~(TwoCrossings(n, h, s) &
                   WindowMask64<ByteTest::kEqual>(row, x, xe, kSkeletonRidge, planeEnd, scan));
      }
      for (; visit != 0; visit &= visit - 1) {
        const int j = LowestBit(visit);
        const unsigned index = static_cast<unsigned>(
            ((s >> j) & 7) | ((n >> j) & 7) << 3 | ((h >> j) & 1) << 6 | ((h >> (j + 2)) & 1) << 7);
        if (index == 0xFF) {
          fullySurrounded = true;
          break;
        }
        row[x + j] = kLabelOfRowMasks.labels[index];
      }
      n = h;
      h = s;
    }
  }
  if (!fullySurrounded) return true;
  for (int x = x0; x < x1; ++x) {
    uint8_t* p = image.data + y0 * w + x;
    for (int y = y0; y < y1; ++y, p += w) {
      if (*p != 0) *p = kLabelOfPattern.labels[NeighbourPattern(p, w)];
    }
  }
  return false;
}

int PointAngle(int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return 0;
  const int dx = x1 - x0, dy = y1 - y0;
  int u = std::abs(dx), v = std::abs(dy);
  while (u >= 150 || v >= 150) {  // never needed by the repair, whose distances stay below 150
    u >>= 1;
    v >>= 1;
  }
  int e = kArctangent150[u][v];
  if (dx < 0) e = 64 - e;
  if (dy < 0) e = -e;
  return e * 28125 / 10000;
}

int EndingDirection(int t, int u) {
  const int d = std::abs(std::abs(t) - std::abs(u));
  int result;
  if ((t < 0 && u > 0) || (t > 0 && u < 0) || t >= 0) {
    result = t - d / 2;
  } else {
    result = t + d / 2;
  }
  if (t == 0) result = u;
  if (u == 0) result = t;
  return result;
}

int TraceRidge(ConstPlaneView image, int* xs, int* ys, int* n) {
  const int width = image.width, height = image.height;
  return Trace(width, height, image.data, xs, ys, n, false);
}

int TraceBranch(ConstPlaneView image, int* xs, int* ys, int* n) {
  const int width = image.width, height = image.height;
  return Trace(width, height, image.data, xs, ys, n, true);
}

void PruneSpurs(int x0, int y0, int x1, int y1, int stepLimit, int removeBelow, PlaneView image) {
  const int width = image.width, height = image.height;
  ClipWindow(0, 0, width, height, &x0, &y0, &x1, &y1);
  if (stepLimit > kMaxSpurSteps) stepLimit = kMaxSpurSteps;
  const int w = width;
  int xs[kMaxSpurSteps + 2];
  int ys[kMaxSpurSteps + 2];
  const uint8_t* planeEnd = image.data + static_cast<long>(w) * height;
  const ByteScan scan = CurrentByteScan();
  // Pruning only ever removes endings, so a column without an ending at the start never gets
  // one: the columns of each 64-column strip are walked only where an ending was found.
  for (int sx = x0; sx < x1; sx += 64) {
    uint64_t columns = 0;
    for (int y = y0; y < y1; ++y) {
      columns |= WindowMask64<ByteTest::kEqual>(image.data + static_cast<long>(y) * w, sx, x1,
                                                kSkeletonEnding, planeEnd, scan);
    }
    for (; columns != 0; columns &= columns - 1) {
      const int x = sx + LowestBit(columns);
      for (int y = y0; y < y1; ++y) {
        if (image.data[static_cast<long>(y) * w + x] != kSkeletonEnding) continue;
        xs[0] = xs[1] = x;
        ys[0] = ys[1] = y;
        int count = 2;
        int last = 1;  // highest path entry written
        for (int step = 0; step < stepLimit; ++step) {
          int nx = 0, ny = 0;
          if (!NextStep(width, height, image.data, xs + count - 2, ys + count - 2, false, &nx,
                        &ny)) {
            --count;
            break;
          }
          xs[count] = nx;
          ys[count] = ny;
          last = count;
          if (image.data[static_cast<long>(ny) * w + nx] > kSkeletonRidge) break;
          ++count;
        }
        if (count < removeBelow && count <= last) {
          DropOneBranch(&image.data[static_cast<long>(ys[count]) * w + xs[count]]);
          for (int i = count - 1; i >= 1; --i) image.data[static_cast<long>(ys[i]) * w + xs[i]] = 0;
        }
      }
    }
  }
}

}  // namespace kiv
