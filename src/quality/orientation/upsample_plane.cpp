// Replication enlargement of a plane.
#include "quality/orientation/upsample_plane.h"

#include <cstring>

namespace kiv {

int UpsamplePlane(ConstPlaneView source, PlaneView destination) {
  const int sw = source.width, sh = source.height;
  const int dw = destination.width, dh = destination.height;
  if (dw <= 0 || dh <= 0) return 1;
  if (sw <= 0 || sh <= 0) {
    std::memset(destination.data, 0, static_cast<size_t>(dw) * dh);
    return 1;
  }
  const int bx = dw / sw;
  const int by = dh / sh;
  const int coveredW = bx * sw;
  const int coveredH = by * sh;
  for (int i = 0; i < sh && by > 0; ++i) {
    uint8_t* first = destination.data + static_cast<size_t>(i) * by * dw;
    const uint8_t* in = source.data + static_cast<size_t>(i) * sw;
    if (bx == 8) {
      for (int j = 0; j < sw; ++j) std::memset(first + j * 8, in[j], 8);
    } else if (bx == 2) {
      for (int j = 0; j < sw; ++j) first[2 * j] = first[2 * j + 1] = in[j];
    } else if (bx > 0) {
      for (int j = 0; j < sw; ++j) std::memset(first + j * bx, in[j], bx);
    }
    std::memset(first + coveredW, 0, dw - coveredW);
    for (int k = 1; k < by; ++k) std::memcpy(first + static_cast<size_t>(k) * dw, first, dw);
  }
  std::memset(destination.data + static_cast<size_t>(coveredH) * dw, 0,
              static_cast<size_t>(dh - coveredH) * dw);
  return 1;
}

}  // namespace kiv
