// p = floor((a - Z/2) / Q) + 1 above the zero bin, ceil((a + Z/2) / Q) - 1 below it, 0 inside
// (|a| <= Z/2), with the encoder's unrounded Q and Z. Magnitudes are held to 65535, the largest
// a stream can carry.
#include "wsq/codec/quantize_subbands.h"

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
          // Truncation toward zero is the floor above the zero bin and the ceiling below it.
          int32_t p = 0;
          if (a > half) {
            double t = (a - half) / q;
            p = t >= 65534.0 ? 65535 : int32_t(t) + 1;
          } else if (a < -half) {
            double t = (a + half) / q;
            p = t <= -65534.0 ? -65535 : int32_t(t) - 1;
          }
          indices[at++] = p;
        }
      }
    }
    blockCounts[b] = at - blockStart;
  }
}

}  // namespace kiv
