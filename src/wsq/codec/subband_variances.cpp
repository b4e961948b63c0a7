// Sample variances, (sum c^2 - (sum c)^2 / n) / (n - 1), over a window of each subband. Each
// window's sums run over its coefficients row by row in their order; four windows are summed
// side by side, so that their four chains of additions overlap instead of each waiting on its
// own previous addition.
#include "wsq/codec/subband_variances.h"

namespace kiv {
namespace {

struct Window {
  int x, y, w, h;
};

struct Sums {
  double sum = 0.0;
  double squares = 0.0;
};

// Adds rows y0 .. y1 - 1 of the window, columns x0 .. x1 - 1 of each, to s.
void AddBlock(const double* plane, int stride, const Window& v, int y0, int y1, int x0, int x1,
              Sums* s) {
  double sum = s->sum;
  double squares = s->squares;
  for (int row = y0; row < y1; ++row) {
    const double* c = plane + size_t(v.y + row) * stride + v.x;
    for (int i = x0; i < x1; ++i) {
      sum += c[i];
      squares += c[i] * c[i];
    }
  }
  s->sum = sum;
  s->squares = squares;
}

// The sums of four windows. Over the rows and columns all four have, the four take a
// coefficient each in turn; each window's further columns of a row follow that row, its further
// rows come last, so every window keeps its own order.
void FourWindowSums(const double* plane, int stride, const Window v[4], Sums s[4]) {
  int w = v[0].w;
  int h = v[0].h;
  for (int j = 1; j < 4; ++j) {
    if (v[j].w < w) w = v[j].w;
    if (v[j].h < h) h = v[j].h;
  }
  for (int j = 0; j < 4; ++j) s[j] = Sums();
  if (w <= 0 || h <= 0) {
    for (int j = 0; j < 4; ++j) AddBlock(plane, stride, v[j], 0, v[j].h, 0, v[j].w, &s[j]);
    return;
  }
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
  for (int row = 0; row < h; ++row) {
    const double* c0 = plane + size_t(v[0].y + row) * stride + v[0].x;
    const double* c1 = plane + size_t(v[1].y + row) * stride + v[1].x;
    const double* c2 = plane + size_t(v[2].y + row) * stride + v[2].x;
    const double* c3 = plane + size_t(v[3].y + row) * stride + v[3].x;
    for (int i = 0; i < w; ++i) {
      s0 += c0[i];
      q0 += c0[i] * c0[i];
      s1 += c1[i];
      q1 += c1[i] * c1[i];
      s2 += c2[i];
      q2 += c2[i] * c2[i];
      s3 += c3[i];
      q3 += c3[i] * c3[i];
    }
    if (v[0].w > w || v[1].w > w || v[2].w > w || v[3].w > w) {
      s[0] = {s0, q0};
      s[1] = {s1, q1};
      s[2] = {s2, q2};
      s[3] = {s3, q3};
      for (int j = 0; j < 4; ++j) AddBlock(plane, stride, v[j], row, row + 1, w, v[j].w, &s[j]);
      s0 = s[0].sum, s1 = s[1].sum, s2 = s[2].sum, s3 = s[3].sum;
      q0 = s[0].squares, q1 = s[1].squares, q2 = s[2].squares, q3 = s[3].squares;
    }
  }
  s[0] = {s0, q0};
  s[1] = {s1, q1};
  s[2] = {s2, q2};
  s[3] = {s3, q3};
  for (int j = 0; j < 4; ++j) AddBlock(plane, stride, v[j], h, v[j].h, 0, v[j].w, &s[j]);
}

double Variance(const Window& v, const Sums& s) {
  long n = long(v.w) * long(v.h);
  if (n < 2) return 0.0;
  return (s.squares - s.sum * s.sum / double(n)) / double(n - 1);
}

Window WholeWindow(const WsqRect& s) { return {s.x, s.y, s.width, s.height}; }

Window CentralWindow(const WsqRect& s) {
  int x0 = s.width / 8;
  int y0 = (9 * s.height) / 32;
  int w = (3 * s.width) / 4;
  int h = (7 * s.height) / 16;
  return {s.x + x0, s.y + y0, w, h};
}

// The variances of subbands first .. first + 3.
void FourVariances(const double* plane, int stride, const WsqGeometry& geometry, int first,
                   bool whole, double* variance) {
  Window v[4];
  for (int j = 0; j < 4; ++j) {
    const WsqRect& s = geometry.subbands[first + j];
    v[j] = whole ? WholeWindow(s) : CentralWindow(s);
  }
  Sums sums[4];
  FourWindowSums(plane, stride, v, sums);
  for (int j = 0; j < 4; ++j) variance[first + j] = Variance(v[j], sums[j]);
}

}  // namespace

void ComputeSubbandVariances(const double* plane, const WsqGeometry& geometry,
                             double variance[kWsqCodedSubbands]) {
  static_assert(kWsqCodedSubbands % 4 == 0, "subbands are taken four at a time");
  int stride = geometry.width;
  FourVariances(plane, stride, geometry, 0, false, variance);
  double lowest = 0.0;
  for (int k = 0; k < 4; ++k) lowest += variance[k];
  bool whole = lowest < 20000.0;
  for (int k = whole ? 0 : 4; k < kWsqCodedSubbands; k += 4) {
    FourVariances(plane, stride, geometry, k, whole, variance);
  }
}

}  // namespace kiv
