// Ridge gap bridging. Reads and changes the labelled skeleton in place: facing endings that are
// each other's best partner across a clear gap are joined by a digital line and become ridge
// pixels; the joined area is then cleaned of corners and relabelled. Changes made for one ending
// are seen by the endings visited after it.
#include "quality/minutiae/bridge_ridge_gaps.h"

#include <cstdlib>

#include "quality/minutiae/byte_scan.h"
#include "quality/minutiae/skeleton_labels.h"
#include "quality/minutiae/thin_ridges.h"

namespace kiv {
namespace {

constexpr int kMaxCandidates = 20;

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Direction of the ridge at ending (x, y), pointing into the ridge; false when the trace from the
// ending comes back to it (no usable direction).
bool RidgeDirectionAtEnding(int width, int height, const uint8_t* image, int x, int y,
                            int* direction) {
  int xs[kPathCapacity], ys[kPathCapacity];
  xs[0] = xs[1] = x;
  ys[0] = ys[1] = y;
  int n = 2;
  if (TraceRidge(ConstPlaneView{image, width, height}, xs, ys, &n) == 0) return false;
  const int middle = (n - 1) / 2;
  *direction = EndingDirection(PointAngle(x, y, xs[middle], ys[middle]),
                               PointAngle(x, y, xs[n - 1], ys[n - 1]));
  return true;
}

// The ridge directions at the endings traced so far, while the plane stays as it was (cleared
// when a bridge is drawn): bridging asks for the same endings again and again.
struct DirectionMemo {
  static constexpr int kCapacity = 48;
  int count = 0;
  int xs[kCapacity], ys[kCapacity], directions[kCapacity];
  bool usable[kCapacity];

  bool Direction(int width, int height, const uint8_t* image, int x, int y, int* direction) {
    for (int i = 0; i < count; ++i) {
      if (xs[i] == x && ys[i] == y) {
        *direction = directions[i];
        return usable[i];
      }
    }
    int d = 0;
    const bool ok = RidgeDirectionAtEnding(width, height, image, x, y, &d);
    if (count < kCapacity) {
      xs[count] = x;
      ys[count] = y;
      directions[count] = d;
      usable[count] = ok;
      ++count;
    }
    *direction = d;
    return ok;
  }
};

// Visits the pixels of the digital line between the two points in drawing order; stops early
// when visit returns false. Returns false when it stopped early.
template <typename Visit>
bool WalkLine(int x0, int y0, int x1, int y1, Visit visit) {
  if (x0 == x1) {
    for (int y = Min(y0, y1); y <= Max(y0, y1); ++y) {
      if (!visit(x0, y)) return false;
    }
    return true;
  }
  const bool majorX = std::abs(x1 - x0) >= std::abs(y1 - y0);
  // Major and minor coordinates of both ends.
  int ma0 = majorX ? x0 : y0, mi0 = majorX ? y0 : x0;
  int ma1 = majorX ? x1 : y1, mi1 = majorX ? y1 : x1;
  // Start at the end with the smaller minor coordinate (then the smaller major coordinate).
  if (mi1 < mi0 || (mi1 == mi0 && ma1 < ma0)) {
    int t = ma0;
    ma0 = ma1;
    ma1 = t;
    t = mi0;
    mi0 = mi1;
    mi1 = t;
  }
  const int dMajor = std::abs(ma1 - ma0);
  const int dMinor = std::abs(mi1 - mi0);
  const int majorStep = ma1 > ma0 ? 1 : -1;
  const int minorStep = dMinor == 0 ? 0 : 1;
  int e = 2 * dMinor - dMajor;
  int ma = ma0, mi = mi0;
  if (!(majorX ? visit(ma, mi) : visit(mi, ma))) return false;
  while (ma != ma1) {
    ma += majorStep;
    if (e < 0) {
      e += 2 * dMinor;
    } else {
      mi += minorStep;
      e += 2 * (dMinor - dMajor);
    }
    if (!(majorX ? visit(ma, mi) : visit(mi, ma))) return false;
  }
  return true;
}

}  // namespace

void DrawSkeletonLine(int x0, int y0, int x1, int y1, PlaneView image) {
  const int width = image.width, height = image.height;
  WalkLine(x0, y0, x1, y1, [&](int x, int y) {
    if (Inside(width, height, x, y)) image.data[static_cast<long>(y) * width + x] = 1;
    return true;
  });
}

bool TouchesOtherRidge(ConstPlaneView image, int x, int y, int xA, int yA, int xB, int yB) {
  const int width = image.width, height = image.height;
  bool anySet = false;
  for (int k = 1; k <= 8; ++k) {
    const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
    if (!Inside(width, height, nx, ny) || image.data[static_cast<long>(ny) * width + nx] == 0)
      continue;
    if ((nx == xA && ny == yA) || (nx == xB && ny == yB)) return false;
    anySet = true;
  }
  return anySet;
}

bool IsGapClear(ConstPlaneView image, int xA, int yA, int xB, int yB) {
  const int width = image.width, height = image.height;
  auto at = [&](int x, int y) {
    return Inside(width, height, x, y) ? image.data[static_cast<long>(y) * width + x] : 0;
  };
  if (xA == xB) {
    for (int y = Min(yA, yB) + 1; y < Max(yA, yB); ++y) {
      if (at(xA, y) != 0) return false;
    }
    return true;
  }
  if (yA == yB) {
    for (int x = Min(xA, xB) + 1; x < Max(xA, xB); ++x) {
      if (at(x, yA) != 0) return false;
    }
    return true;
  }
  bool first = true;
  return WalkLine(xA, yA, xB, yB, [&](int x, int y) {
    if (first) {  // the start pixel (A or B) is not examined
      first = false;
      return true;
    }
    if (at(x, y) != 0) return (x == xA && y == yA) || (x == xB && y == yB);
    return !TouchesOtherRidge(image, x, y, xA, yA, xB, yB);
  });
}

namespace {

int MutualPartner(int width, int height, int xA, int yA, int xB, int yB, const uint8_t* image,
                  ByteScan scan, DirectionMemo* memo) {
  const int cx0 = Max(xB - 20, 8), cx1 = Min(xB + 20, width - 9);
  const int cy0 = Max(yB - 20, 8), cy1 = Min(yB + 20, height - 9);
  const int lineAngle = PointAngle(xA, yA, xB, yB);
  int dirB = 0;
  if (!memo->Direction(width, height, image, xB, yB, &dirB)) return 0;
  if (std::abs(lineAngle - dirB) > 60) return 0;
  int best = 800, bestX = -1, bestY = -1, examined = 0;
  const uint8_t* planeEnd = image + static_cast<long>(width) * height;
  for (int y = cy0; y <= cy1 && examined < kMaxCandidates; ++y) {
    ForEachInWindowRow<ByteTest::kEqual>(
        image + static_cast<long>(y) * width, cx0, cx1 + 1, kSkeletonEnding, planeEnd, scan,
        [&](int x) {
          if (x == xB && y == yB) return true;
          const int d2 = (xB - x) * (xB - x) + (yB - y) * (yB - y);
          int dirK = 0;
          if (memo->Direction(width, height, image, x, y, &dirK)) {
            if (std::abs(180 - std::abs(dirK - dirB)) < 60 &&
                std::abs(std::abs(PointAngle(xB, yB, x, y)) - std::abs(dirK)) < 60 && d2 < best) {
              best = d2;
              bestX = x;
              bestY = y;
            }
          }
          return ++examined < kMaxCandidates;
        });
  }
  return (bestX == xA && bestY == yA) ? 1 : 0;
}

}  // namespace

int IsMutualPartner(ConstPlaneView image, int xA, int yA, int xB, int yB) {
  const int width = image.width, height = image.height;
  DirectionMemo memo;
  return MutualPartner(width, height, xA, yA, xB, yB, image.data, CurrentByteScan(), &memo);
}

void BridgeRidgeGaps(int x0, int y0, int x1, int y1, PlaneView image) {
  const int width = image.width, height = image.height;
  x0 = Max(x0, 0);
  y0 = Max(y0, 0);
  x1 = Min(x1, width);
  y1 = Min(y1, height);
  int cxs[kMaxCandidates], cys[kMaxCandidates], cd2[kMaxCandidates];
  const ByteScan scan = CurrentByteScan();
  const uint8_t* planeEnd = image.data + static_cast<long>(width) * height;
  DirectionMemo memo;
  // The endings of each row are found through a row mask read again after every ending, since
  // joining one can change the pixels after it.
  auto bridgeFrom = [&](int x, int y) {
    const int wx0 = Max(x - 10, 8), wx1 = Min(x + 10, width - 9);
    const int wy0 = Max(y - 10, 8), wy1 = Min(y + 10, height - 9);
    int m = 0;
    for (int ky = wy0; ky <= wy1 && m < kMaxCandidates; ++ky) {
      ForEachInWindowRow<ByteTest::kEqual>(image.data + static_cast<long>(ky) * width, wx0, wx1 + 1,
                                           kSkeletonEnding, planeEnd, scan, [&](int kx) {
                                             if (kx == x && ky == y) return true;
                                             cxs[m] = kx;
                                             cys[m] = ky;
                                             cd2[m] = (x - kx) * (x - kx) + (y - ky) * (y - ky);
                                             return ++m < kMaxCandidates;
                                           });
    }
    if (m == 0) return;
    for (int i = 0; i < m - 1; ++i) {
      for (int k = i + 1; k < m; ++k) {
        if (cd2[k] < cd2[i]) {
          int t = cd2[i];
          cd2[i] = cd2[k];
          cd2[k] = t;
          t = cxs[i];
          cxs[i] = cxs[k];
          cxs[k] = t;
          t = cys[i];
          cys[i] = cys[k];
          cys[k] = t;
        }
      }
    }
    int dirA = 0;
    if (!memo.Direction(width, height, image.data, x, y, &dirA)) return;
    for (int c = 0; c < m; ++c) {
      const int kx = cxs[c], ky = cys[c];
      int dirK = 0;
      if (!memo.Direction(width, height, image.data, kx, ky, &dirK)) continue;
      if (std::abs(180 - std::abs(dirA - dirK)) >= 45) continue;
      if (!MutualPartner(width, height, x, y, kx, ky, image.data, scan, &memo)) continue;
      if (!IsGapClear(image, x, y, kx, ky)) continue;
      memo.count = 0;  // the plane changes
      DrawSkeletonLine(x, y, kx, ky, image);
      image.data[static_cast<long>(y) * width + x] = kSkeletonRidge;
      image.data[static_cast<long>(ky) * width + kx] = kSkeletonRidge;
      const int lx0 = Min(x, kx), ly0 = Min(y, ky), lx1 = Max(x, kx), ly1 = Max(y, ky);
      RemoveSkeletonCorners(lx0, ly0, lx1, ly1, image);
      LabelSkeleton(lx0, ly0, lx1, ly1, image);
      break;
    }
  };
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = image.data + static_cast<long>(y) * width;
    for (int x = x0; x < x1;) {
      const uint64_t m =
          WindowMask64<ByteTest::kEqual>(row, x, x1, kSkeletonEnding, planeEnd, scan);
      if (m == 0) {
        x += 64;
        continue;
      }
      x += LowestBit(m);
      bridgeFrom(x, y);
      ++x;
    }
  }
}

}  // namespace kiv
