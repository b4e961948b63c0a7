// Scatter reduction of a plane (last write wins).
#include "quality/orientation/downsample_plane.h"

#include <algorithm>
#include <cstring>

namespace kiv {

int DownsamplePlane(ConstPlaneView source, PlaneView destination) {
  const int sw = source.width, sh = source.height;
  const int dw = destination.width, dh = destination.height;
  if (dw <= 0 || dh <= 0) return 1;
  std::memset(destination.data, 0, static_cast<size_t>(dw) * dh);
  if (sw <= 0 || sh <= 0) return 1;
  // Sizes in a ratio of powers of two (2 : 1 for the half class plane): the mapped index is the
  // source index divided by the ratio exactly, so the last source column and row of each
  // destination one win.
  auto powerOfTwoRatio = [](int source, int destination) {
    if (source % destination != 0) return 0;
    const int k = source / destination;
    return (k & (k - 1)) == 0 ? k : 0;
  };
  const int kx = powerOfTwoRatio(sw, dw), ky = powerOfTwoRatio(sh, dh);
  if (kx > 0 && ky > 0) {
    for (int ti = 0; ti < dh; ++ti) {
      uint8_t* out = destination.data + static_cast<size_t>(ti) * dw;
      const uint8_t* in = source.data + (static_cast<size_t>(ti) * ky + ky - 1) * sw + kx - 1;
      if (kx == 2) {
        for (int t = 0; t < dw; ++t) out[t] = in[2 * static_cast<size_t>(t)];
      } else {
        for (int t = 0; t < dw; ++t) out[t] = in[static_cast<size_t>(t) * kx];
      }
    }
    return 1;
  }
  const double rx = static_cast<double>(dw) / sw;
  const double ry = static_cast<double>(dh) / sh;
  // The mapped index grows with the source index, so within a row each destination column ends
  // with the last source column mapping to it, and every source row writes the same destination
  // columns: only the last source row mapping to a destination row leaves its values there.
  // Per chunk of source columns, the columns that win their destination column are listed once
  // and copied for every such row. (A column that ends a chunk is listed even when the next
  // chunk's first column maps to the same destination: that chunk is copied later and wins.)
  constexpr int kChunk = 512;
  int from[kChunk];
  int to[kChunk];
  for (int j0 = 0; j0 < sw; j0 += kChunk) {
    const int j1 = std::min(sw, j0 + kChunk);
    int count = 0;
    int next = static_cast<int>(j0 * rx);
    for (int j = j0; j < j1; ++j) {
      const int tj = next;
      next = static_cast<int>((j + 1) * rx);
      if (tj < dw && (j + 1 == j1 || next != tj)) {
        from[count] = j;
        to[count] = tj;
        ++count;
      }
    }
    for (int i = 0; i < sh; ++i) {
      const int ti = static_cast<int>(i * ry);
      if (i + 1 < sh && static_cast<int>((i + 1) * ry) == ti) continue;
      if (ti >= dh) continue;
      uint8_t* out = destination.data + static_cast<size_t>(ti) * dw;
      const uint8_t* in = source.data + static_cast<size_t>(i) * sw;
      for (int k = 0; k < count; ++k) out[to[k]] = in[from[k]];
    }
  }
  return 1;
}

}  // namespace kiv
