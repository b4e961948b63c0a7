// The passes of CombineLines (internal to combine_lines.cpp and combine_lines_avx2.cpp, which
// compile them with their own flags; the arithmetic is the same IEEE double arithmetic either
// way: separate multiplies and adds, no fused operations). Up to nine lines per pass (the
// filters need at most nine); longer filters take several passes that accumulate. Each pass
// reads its lines and writes the destination once.
#pragma once

namespace kiv {
// Internal linkage: each file compiles its own copy for its instruction set.
namespace {

template <int N, bool Accumulate>
inline void CombinePass(double* __restrict d, const double* const* s, const double* c, int length) {
  const double* p[N];
  double k[N];
  for (int t = 0; t < N; ++t) {
    p[t] = s[t];
    k[t] = c[t];
  }
  for (int i = 0; i < length; ++i) {
    double sum = Accumulate ? d[i] : 0.0;
    if (N > 0) sum += k[0] * p[0][i];
    if (N > 1) sum += k[1] * p[1][i];
    if (N > 2) sum += k[2] * p[2][i];
    if (N > 3) sum += k[3] * p[3][i];
    if (N > 4) sum += k[4] * p[4][i];
    if (N > 5) sum += k[5] * p[5][i];
    if (N > 6) sum += k[6] * p[6][i];
    if (N > 7) sum += k[7] * p[7][i];
    if (N > 8) sum += k[8] * p[8][i];
    d[i] = sum;
  }
}

template <bool Accumulate>
inline void Pass(double* d, const double* const* s, const double* c, int n, int length) {
  switch (n) {
    case 0:
      CombinePass<0, Accumulate>(d, s, c, length);
      break;
    case 1:
      CombinePass<1, Accumulate>(d, s, c, length);
      break;
    case 2:
      CombinePass<2, Accumulate>(d, s, c, length);
      break;
    case 3:
      CombinePass<3, Accumulate>(d, s, c, length);
      break;
    case 4:
      CombinePass<4, Accumulate>(d, s, c, length);
      break;
    case 5:
      CombinePass<5, Accumulate>(d, s, c, length);
      break;
    case 6:
      CombinePass<6, Accumulate>(d, s, c, length);
      break;
    case 7:
      CombinePass<7, Accumulate>(d, s, c, length);
      break;
    case 8:
      CombinePass<8, Accumulate>(d, s, c, length);
      break;
    default:
      CombinePass<9, Accumulate>(d, s, c, length);
      break;
  }
}

inline void CombineAllLines(double* destination, const double* const* sources,
                            const double* coefficients, int count, int length) {
  int first = count < 9 ? count : 9;
  Pass<false>(destination, sources, coefficients, first, length);
  for (int t = first; t < count; t += 9) {
    int n = count - t < 9 ? count - t : 9;
    Pass<true>(destination, sources + t, coefficients + t, n, length);
  }
}

}  // namespace
}  // namespace kiv
