// The square windows of the running-sum stages: 2 radius + 1 cells on a side, clipped to the
// plane they slide over.
#pragma once

#include <algorithm>

namespace kiv {

// The radius a window effectively has on a width x height plane: beyond the plane it clips to
// the same cells.
inline int EffectiveRadius(int width, int height, int radius) {
  return std::max(0, std::min(radius, std::max(width, height)));
}

// The most cells of one line (extent cells long) that a window of radius covers.
inline long long ClippedSide(int extent, int radius) {
  return std::min<long long>(2LL * radius + 1, extent);
}

// The most cells of a width x height plane that a window of radius covers.
inline long long LargestWindowCells(int width, int height, int radius) {
  return ClippedSide(width, radius) * ClippedSide(height, radius);
}

}  // namespace kiv
