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
        int32_t* out = indices + at;
        for (int i = 0; i < s.width; ++i) {
          double a = c[i];
          // With m = |a| - Z/2 (exactly -(a + Z/2) below zero), both sides are
          // sign(a) * (floor(m / Q) + 1) outside the zero bin; truncation is the floor for m > 0.
          // Most coefficients fall in the zero bin, so the division is taken only outside it.
          double m = std::fabs(a) - half;
          int32_t p = 0;
          if (m > 0.0) {
            double t = m / q;
            p = t >= 65534.0 ? 65535 : int32_t(t) + 1;
            if (a < 0.0) p = -p;
          }
          out[i] = p;
        }
        at += size_t(s.width);
      }
    }
    blockCounts[b] = at - blockStart;
  }
}

}  // namespace kiv
