// Sample variances, (sum c^2 - (sum c)^2 / n) / (n - 1), over a window of each subband.
#include "wsq/codec/subband_variances.h"

namespace kiv {
namespace {

// Takes both sums in one pass over the window, whose x and y are plane coordinates, so the samples
// are read only once.
double WindowVariance(const double* plane, int stride, int x, int y, int w, int h) {
  long n = long(w) * long(h);
  // Keeps both divisors below nonzero: n is 0 for an empty window and n - 1 is 0 for a single
  // sample.
  if (n < 2) return 0.0;
  double sum = 0.0;
  double squares = 0.0;
  for (int row = 0; row < h; ++row) {
    const double* c = plane + size_t(y + row) * stride + x;
    for (int i = 0; i < w; ++i) {
      sum += c[i];
      squares += c[i] * c[i];
    }
  }
  return (squares - sum * sum / double(n)) / double(n - 1);
}

double CentralVariance(const double* plane, int stride, const WsqRect& s) {
  // Divisions round down: a 64 x 64 subband gives x0 = 8, y0 = 18, w = 48, h = 28, while a height
  // of 2 gives h = 0 and so variance 0.
  int x0 = s.width / 8;
  int y0 = (9 * s.height) / 32;
  int w = (3 * s.width) / 4;
  int h = (7 * s.height) / 16;
  return WindowVariance(plane, stride, s.x + x0, s.y + y0, w, h);
}

}  // namespace

void ComputeSubbandVariances(const double* plane, const WsqGeometry& geometry,
                             double variance[kWsqCodedSubbands]) {
  int stride = geometry.width;
  double lowest = 0.0;
  for (int k = 0; k < 4; ++k) {
    variance[k] = CentralVariance(plane, stride, geometry.subbands[k]);
    lowest += variance[k];
  }
  bool whole = lowest < 20000.0;
  // Restarting at 0 overwrites the four central variances; otherwise they are already final.
  for (int k = whole ? 0 : 4; k < kWsqCodedSubbands; ++k) {
    const WsqRect& s = geometry.subbands[k];
    variance[k] = whole ? WindowVariance(plane, stride, s.x, s.y, s.width, s.height)
                        : CentralVariance(plane, stride, s);
  }
}

}  // namespace kiv
