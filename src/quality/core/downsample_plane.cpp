// Scatter reduction of a plane (last write wins).
#include "quality/core/downsample_plane.h"

#include <algorithm>
#include <cstring>

namespace kiv {

int DownsamplePlane(const uint8_t* source, int sw, int sh, uint8_t* destination, int dw, int dh) {
  if (dw <= 0 || dh <= 0) return 1;
  std::memset(destination, 0, static_cast<size_t>(dw) * dh);
  if (sw <= 0 || sh <= 0) return 1;
  const double rx = static_cast<double>(dw) / sw;
  const double ry = static_cast<double>(dh) / sh;
  // The mapped index grows with the source index, so within a row each destination column ends
  // with the last source column mapping to it, and every source row writes the same destination
  // columns: only the last source row mapping to a destination row leaves its values there.
  // The column map is computed once per chunk of columns and used for every such row.
  constexpr int kChunk = 512;
  int map[kChunk];
  for (int j0 = 0; j0 < sw; j0 += kChunk) {
    const int j1 = std::min(sw, j0 + kChunk);
    for (int j = j0; j < j1; ++j) map[j - j0] = static_cast<int>(j * rx);
    for (int i = 0; i < sh; ++i) {
      const int ti = static_cast<int>(i * ry);
      if (i + 1 < sh && static_cast<int>((i + 1) * ry) == ti) continue;
      if (ti >= dh) continue;
      uint8_t* out = destination + static_cast<size_t>(ti) * dw;
      const uint8_t* in = source + static_cast<size_t>(i) * sw;
      for (int j = j0; j < j1; ++j) {
        const int tj = map[j - j0];
        if (tj < dw) out[tj] = in[j];
      }
    }
  }
  return 1;
}

}  // namespace kiv
