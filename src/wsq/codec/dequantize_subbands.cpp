// a' = (p - C) Q + Z/2 for p > 0, (p + C) Q - Z/2 for p < 0, 0 for p = 0, with the transmitted
// bin widths and bin centre.
#include "wsq/codec/dequantize_subbands.h"

#include <cstring>

namespace kiv {

void DequantizeSubbands(const int32_t* indices, const WsqGeometry& geometry,
                        const WsqQuantizationTable& table, double* plane) {
  int stride = geometry.width;
  std::memset(plane, 0, size_t(geometry.width) * size_t(geometry.height) * sizeof(double));
  double c = table.binCentre;
  size_t at = 0;
  for (int k = 0; k < kWsqCodedSubbands; ++k) {
    double q = table.binWidth[k];
    if (q == 0.0) continue;
    double half = table.zeroWidth[k] / 2.0;
    const WsqRect& s = geometry.subbands[k];
    for (int row = 0; row < s.height; ++row) {
      double* out = plane + size_t(s.y + row) * stride + s.x;
      for (int i = 0; i < s.width; ++i) {
        int32_t p = indices[at++];
        if (p > 0) {
          out[i] = (double(p) - c) * q + half;
        } else if (p < 0) {
          out[i] = (double(p) + c) * q - half;
        }
      }
    }
  }
}

}  // namespace kiv
