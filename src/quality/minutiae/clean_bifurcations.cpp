// Bifurcation clean-up inside one repair window of the labelled skeleton, in place: short spurs
// are pruned, bifurcations get a priority from how many of their branches run into other
// bifurcations, and in priority order knots of junctions are cleared, small loops opened and
// bridges between neighbouring ridges removed.
#include "quality/minutiae/clean_bifurcations.h"

#include <cstdlib>

#include "quality/minutiae/skeleton_labels.h"

namespace kiv {
namespace {

constexpr int kWindowSide = 8;

inline void Clear(int width, int height, uint8_t* image, int x, int y) {
  if (Inside(width, height, x, y)) image[static_cast<long>(y) * width + x] = 0;
}

inline int FoldDegrees(int d) { return d > 180 ? 360 - d : d; }

inline bool RightAngled(int d) { return d >= 45 && d <= 135; }

// Erases points 1 .. n-3 of path b, and sets its start (the bifurcation) and last point to 1.
void CutBranch(int width, uint8_t* image, const int* xs, const int* ys, int b, int n) {
  const int* px = xs + kPathCapacity * b;
  const int* py = ys + kPathCapacity * b;
  for (int i = 1; i <= n - 3; ++i) image[static_cast<long>(py[i]) * width + px[i]] = 0;
  image[static_cast<long>(py[0]) * width + px[0]] = kSkeletonRidge;
  image[static_cast<long>(py[n - 1]) * width + px[n - 1]] = kSkeletonRidge;
}

// Clears the 5 x 5 square centred on (x, y) and relabels the 10 x 10 window around it.
void ClearKnot(int width, int height, uint8_t* image, int x, int y) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) Clear(width, height, image, x + dx, y + dy);
  }
  LabelSkeleton(x - 5, y - 5, x + 5, y + 5, PlaneView{image, width, height});
}

}  // namespace

int RemoveLoopBranch(const int* xs, const int* ys, const int* counts, PlaneView image) {
  const int width = image.width;
  static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : kPairs) {
    const int a = pair[0], b = pair[1];
    const int la = kPathCapacity * a + counts[a] - 1, lb = kPathCapacity * b + counts[b] - 1;
    if (xs[la] != xs[lb] || ys[la] != ys[lb]) continue;
    const int chosen = counts[a] > counts[b] ? a : b;  // equal counts: the higher number
    CutBranch(width, image.data, xs, ys, chosen, counts[chosen]);
    return 1;
  }
  return 0;
}

int RemoveBridgeBranch(const int* xs, const int* ys, const int* counts, PlaneView image) {
  const int width = image.width;
  int angle[3];
  for (int b = 0; b < 3; ++b) {
    const int* px = xs + kPathCapacity * b;
    const int* py = ys + kPathCapacity * b;
    const int last = counts[b] - 1 < 8 ? counts[b] - 1 : 8;
    angle[b] = PointAngle(px[1], py[1], px[last], py[last]);
  }
  const int d01 = FoldDegrees(std::abs(angle[0] - angle[1]));
  const int d12 = FoldDegrees(std::abs(angle[1] - angle[2]));
  const int d20 = FoldDegrees(std::abs(angle[2] - angle[0]));
  int stem = -1;
  if (RightAngled(d01) && RightAngled(d12)) stem = 1;
  if (RightAngled(d12) && RightAngled(d20)) stem = 2;
  if (RightAngled(d20) && RightAngled(d01)) stem = 0;

  auto lastValue = [&](int b) -> uint8_t& {
    const int i = kPathCapacity * b + counts[b] - 1;
    return image.data[static_cast<long>(ys[i]) * width + xs[i]];
  };
  if (stem >= 0 && lastValue(stem) == kSkeletonBifurcation) {
    image.data[static_cast<long>(ys[0]) * width + xs[0]] = kSkeletonRidge;
    const int* px = xs + kPathCapacity * stem;
    const int* py = ys + kPathCapacity * stem;
    for (int i = 1; i <= counts[stem] - 2; ++i)
      image.data[static_cast<long>(py[i]) * width + px[i]] = 0;
    DropOneBranch(&lastValue(stem));
    return 1;
  }

  int atJunction = 0, branch = -1;
  for (int b = 0; b < 3; ++b) {
    if (lastValue(b) == kSkeletonBifurcation) {
      ++atJunction;
      branch = b;
    }
  }
  if (atJunction != 1) return 0;
  if (counts[branch] >= 9) return 1;
  const int s = branch == 0 ? d20 + d01 : branch == 1 ? d12 + d01 : d20 + d12;
  if (s <= 150 || s >= 210) return 1;
  CutBranch(width, image.data, xs, ys, branch, counts[branch]);
  return 1;
}

void CleanBifurcations(int x0, int y0, int x1, int y1, PlaneView image) {
  const int width = image.width, height = image.height;
  // The window lies inside the interior [8, width-8) x [8, height-8) and spans at most 8 x 8.
  ClipWindow(8, 8, width - 8, height - 8, &x0, &y0, &x1, &y1);
  if (x1 > x0 + kWindowSide) x1 = x0 + kWindowSide;
  if (y1 > y0 + kWindowSide) y1 = y0 + kWindowSide;
  if (x1 <= x0 || y1 <= y0) return;
  const int w = width;

  // Phase 1: spurs of up to eight pixels.
  PruneSpurs(x0, y0, x1, y1, 10, 10, image);

  // Phase 2: priorities.
  uint8_t priority[kWindowSide][kWindowSide] = {};
  int xs[3 * kPathCapacity], ys[3 * kPathCapacity], counts[3];
  bool anyPriority = false;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (image.data[static_cast<long>(y) * w + x] != kSkeletonBifurcation) continue;
      int found = 0;
      bool startsAtJunction = false;
      for (int k = 1; k <= 8 && found < 3;) {
        const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
        const uint8_t v = image.data[static_cast<long>(ny) * w + nx];
        if (v != 0) {
          xs[kPathCapacity * found] = x;
          ys[kPathCapacity * found] = y;
          xs[kPathCapacity * found + 1] = nx;
          ys[kPathCapacity * found + 1] = ny;
          counts[found] = 2;
          if (v == kSkeletonBifurcation) startsAtJunction = true;
          ++found;
          k += 2;
        } else {
          k += 1;
        }
      }
      if (found < 3 || startsAtJunction) {
        ClearKnot(width, height, image.data, x, y);
        continue;
      }
      int m = 0, rx[3], ry[3];
      for (int b = 0; b < 3; ++b) {
        if (TraceBranch(image, xs + kPathCapacity * b, ys + kPathCapacity * b, &counts[b]) == 2) {
          rx[m] = xs[kPathCapacity * b + counts[b] - 1];
          ry[m] = ys[kPathCapacity * b + counts[b] - 1];
          ++m;
        }
      }
      int pairs = 0;
      for (int i = 0; i < m; ++i) {
        for (int j = i + 1; j < m; ++j) {
          if ((rx[i] - rx[j]) * (rx[i] - rx[j]) + (ry[i] - ry[j]) * (ry[i] - ry[j]) < 100) ++pairs;
        }
      }
      if (m >= 1) {
        priority[y - y0][x - x0] = static_cast<uint8_t>(2 * m - pairs - 1);
        anyPriority = true;
      }
    }
  }
  if (!anyPriority) return;

  // Phase 3: removals in priority order.
  for (int v = 1; v <= 5; ++v) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint8_t& p = image.data[static_cast<long>(y) * w + x];
        if (p != kSkeletonBifurcation || priority[y - y0][x - x0] != v) continue;
        int found = 0;
        bool endingRemoved = false;
        for (int k = 1; k <= 8 && found < 3;) {
          const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
          uint8_t& nv = image.data[static_cast<long>(ny) * w + nx];
          if (nv == kSkeletonRidge || nv == kSkeletonBifurcation || nv == kSkeletonCrossing) {
            xs[kPathCapacity * found] = x;
            ys[kPathCapacity * found] = y;
            xs[kPathCapacity * found + 1] = nx;
            ys[kPathCapacity * found + 1] = ny;
            counts[found] =
                nv == kSkeletonRidge ? 2 : 1;  // 1 marks a branch that starts at a junction
            ++found;
            k += 2;
          } else if (nv == kSkeletonEnding) {
            p = kSkeletonRidge;
            nv = 0;
            endingRemoved = true;
            ++found;
            k += 2;
          } else {
            k += 1;
          }
        }
        if (found < 3) {
          p = kSkeletonRidge;
          continue;
        }
        if (endingRemoved) continue;
        if (counts[0] + counts[1] + counts[2] < 6) {
          for (int k = 1; k <= 8; ++k)
            Clear(width, height, image.data, x + kNeighbourDx[k], y + kNeighbourDy[k]);
          p = 0;
          for (int b = 0; b < 3; ++b) {
            const int bx = xs[kPathCapacity * b + 1], by = ys[kPathCapacity * b + 1];
            for (int k = 1; k <= 8; ++k)
              Clear(width, height, image.data, bx + kNeighbourDx[k], by + kNeighbourDy[k]);
          }
          LabelSkeleton(x - 5, y - 5, x + 5, y + 5, image);
          continue;
        }
        for (int b = 0; b < 3; ++b)
          TraceBranch(image, xs + kPathCapacity * b, ys + kPathCapacity * b, &counts[b]);
        if (RemoveLoopBranch(xs, ys, counts, image) == 1 ||
            RemoveBridgeBranch(xs, ys, counts, image) == 1) {
          LabelSkeleton(x - 10, y - 10, x + 10, y + 10, image);
        }
      }
    }
  }
}

}  // namespace kiv
