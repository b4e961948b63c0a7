// p = floor((a - Z/2) / Q) + 1 above the zero bin, ceil((a + Z/2) / Q) - 1 below it, 0 inside
// (|a| <= Z/2), with the encoder's unrounded Q and Z. Magnitudes are held to 65535, the largest
// a stream can carry.
#include "wsq/codec/quantize_subbands.h"

#include <cmath>

namespace kiv {

void QuantizeSubbands(const double* plane, const WsqGeometry& geometry,
                      const double binWidth[kWsqSubbandCount],
                      const double zeroWidth[kWsqSubbandCount], int32_t* indices,
                      size_t blockCounts[3]) {
  int stride = geometry.width;
  size_t at = 0;
  for (int b = 0; b < 3; ++b) {
    size_t blockStart = at;
    for (int k = kWsqBlockFirst[b]; k < kWsqBlockEnd[b]; ++k) {
      double q = binWidth[k];
      if (q == 0.0) continue;
      double half = zeroWidth[k] / 2.0;
      const WsqRect& s = geometry.subbands[k];
      for (int row = 0; row < s.height; ++row) {
        const double* c = plane + size_t(s.y + row) * stride + s.x;
        for (int i = 0; i < s.width; ++i) {
          double a = c[i];
          double p;
          if (a > half) {
            p = std::floor((a - half) / q) + 1.0;
            if (p > 65535.0) p = 65535.0;
          } else if (a < -half) {
            p = std::ceil((a + half) / q) - 1.0;
            if (p < -65535.0) p = -65535.0;
          } else {
            p = 0.0;
          }
          indices[at++] = int32_t(p);
        }
      }
    }
    blockCounts[b] = at - blockStart;
  }
}

}  // namespace kiv
