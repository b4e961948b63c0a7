// The SSE2 operations of the smoothing along the ridges (internal to smooth_along_ridges_sse2.cpp
// and _avx2.cpp, which compile them with their own flags).
#pragma once

#include <emmintrin.h>

#include <cstring>
#include <utility>

#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/smooth_along_ridges_kernels.h"

namespace kiv {
namespace {

inline __m128i Weights(const KernelLine& l, int half) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(l.weights) + half);
}
// The 32-bit sums s divided by 112211 (as Quotient: exact below 112211 x 256).
inline __m128i DivideByTotal(__m128i s) {
  const __m128i m = _mm_set1_epi32(int32_t(kTotalReciprocal));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(s, m), kTotalShift);
  const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(s, 32), m), kTotalShift);
  return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// The quotients of the sums lo (lanes 0..3) and hi (4..7) as eight bytes, twice.
inline __m128i QuotientBytes(__m128i lo, __m128i hi) {
  const __m128i q = _mm_packs_epi32(DivideByTotal(lo), DivideByTotal(hi));
  return _mm_packus_epi16(q, q);
}

// Both sums of a pair: lane 0 = horizontal sum of a, lane 1 = of b.
inline void PairSums(__m128i a, __m128i b, int* sa, int* sb) {
  __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  t = _mm_add_epi32(t, _mm_srli_si128(t, 8));
  *sa = _mm_cvtsi128_si32(t);
  *sb = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
}

// The eight weighted sums of the pixels that widen(offset) loads (as 16-bit lanes), divided by
// 112211: lanes of eight bytes.
template <typename Widen>
inline __m128i RunQuotients(const RunKernel& k, Widen widen) {
  const __m128i zero = _mm_setzero_si128();
  auto both = [&](int t) { return _mm_add_epi16(widen(k.taps[t]), widen(-k.taps[t])); };
  __m128i lo = zero, hi = zero;
  int t = 0, n = 0;
  for (; t + 1 < k.count; t += 2, ++n) {
    const __m128i a = both(t), b = both(t + 1), w = _mm_set1_epi32(k.pairs[n]);
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
  }
  const __m128i centre = widen(0);
  const __m128i a = t < k.count ? both(t) : centre, b = t < k.count ? centre : zero;
  const __m128i w = _mm_set1_epi32(k.pairs[n]);
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
  return QuotientBytes(lo, hi);
}

// The eight sums of a span's taps over the pixels that widen(offset) loads (pixels 2n and 2n + 1
// under code k[n] of the span), divided by 112211: lanes of eight bytes.
// cells[lanes[0..1]]: the codes of the cells of lanes 0..3 (two lanes each), cells[lanes[2..3]] of
// lanes 4..7, in the span from code start.
template <typename Widen>
inline __m128i SpanQuotients(const SpanKernel& span, const int* taps, const uint8_t* cells,
                             int start, const int* lanes, Widen widen) {
  const __m128i zero = _mm_setzero_si128();
  auto both = [&](int t) { return _mm_add_epi16(widen(taps[t]), widen(-taps[t])); };
  int k[4];
  for (int n = 0; n < 4; ++n) {
    const int e = cells[lanes[n]];
    k[n] = e >= start ? e - start : e - start + kDirectionSteps;
  }
  auto weights = [&](int n, int half) {
    const int32_t* w = span.pairs[n];
    const int32_t first = w[k[half]], second = w[k[half + 1]];
    return _mm_set_epi32(second, second, first, first);
  };
  __m128i lo = zero, hi = zero;
  int t = 0, n = 0;
  for (; t + 1 < span.count; t += 2, ++n) {
    const __m128i a = both(t), b = both(t + 1);
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights(n, 0)));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights(n, 2)));
  }
  const __m128i centre = widen(0);
  const __m128i a = t < span.count ? both(t) : centre, b = t < span.count ? centre : zero;
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights(n, 0)));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights(n, 2)));
  return QuotientBytes(lo, hi);
}

// The sixteen quotients of four cells of a span over c[0..7] and c[stride + 0..7] (as
// SpanQuotients, the weights of each pair of taps picked once for both rows).
inline void SpanQuotientsTwoRows(const SpanKernel& span, const int* taps, const uint8_t* cells,
                                 int start, const uint8_t* c, size_t stride, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  int k[4];
  for (int n = 0; n < 4; ++n)
    k[n] = cells[n] >= start ? cells[n] - start : cells[n] - start + kDirectionSteps;
  const uint8_t* d = c + stride;
  auto widen = [&](const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), zero); };
  auto both = [&](const uint8_t* p, int t) {
    return _mm_add_epi16(widen(p + taps[t]), widen(p - taps[t]));
  };
  __m128i lo0 = zero, hi0 = zero, lo1 = zero, hi1 = zero;
  auto add = [&](__m128i a0, __m128i b0, __m128i a1, __m128i b1, int n) {
    const int32_t* w = span.pairs[n];
    const __m128i wl = _mm_set_epi32(w[k[1]], w[k[1]], w[k[0]], w[k[0]]);
    const __m128i wh = _mm_set_epi32(w[k[3]], w[k[3]], w[k[2]], w[k[2]]);
    lo0 = _mm_add_epi32(lo0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), wl));
    hi0 = _mm_add_epi32(hi0, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), wh));
    lo1 = _mm_add_epi32(lo1, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), wl));
    hi1 = _mm_add_epi32(hi1, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), wh));
  };
  int t = 0, n = 0;
  for (; t + 1 < span.count; t += 2, ++n)
    add(both(c, t), both(c, t + 1), both(d, t), both(d, t + 1), n);
  if (t < span.count)
    add(both(c, t), widen(c), both(d, t), widen(d), n);
  else
    add(widen(c), zero, widen(d), zero, n);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(DivideByTotal(lo0), DivideByTotal(hi0)),
                                         _mm_packs_epi32(DivideByTotal(lo1), DivideByTotal(hi1)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_srli_si128(bytes, 8));
}

// The 16 weighted pixels of one wide kernel line added to the sums of two pixels: v holds the
// first pixel's line, u the second's.
inline void AddWideLinePair(const KernelLine& line, __m128i v, __m128i u, __m128i* a, __m128i* b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w0 = Weights(line, 0), w1 = Weights(line, 1);
  *a = _mm_add_epi32(*a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
  *a = _mm_add_epi32(*a, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1));
  *b = _mm_add_epi32(*b, _mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w0));
  *b = _mm_add_epi32(*b, _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w1));
}

// The first codes of the spans of sixteen groups of cells whose least and greatest codes are lo and
// hi (wlo and whi with the codes below 60 counted from 120), or kNoSpan: lo where hi - lo < codes
// (and no cell of the 3 x 3 mean), else wlo (mod 120) where whi - wlo < codes. Every span covers
// kSpanCodes codes.
inline __m128i SpanStarts(__m128i lo, __m128i hi, __m128i wlo, __m128i whi, int codes) {
  const __m128i none = _mm_set1_epi8(char(kNoSpan)), zero = _mm_setzero_si128();
  const __m128i reach = _mm_set1_epi8(char(codes - 1));
  auto fits = [&](__m128i a, __m128i b) {  // b != kNoSpan and b - a < kSpanCodes
    return _mm_andnot_si128(_mm_cmpeq_epi8(b, none),
                            _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(b, a), reach), zero));
  };
  const __m128i steps = _mm_set1_epi8(kDirectionSteps);
  const __m128i above = _mm_cmpeq_epi8(_mm_max_epu8(wlo, steps), wlo);  // wlo >= 120
  const __m128i wrapped = _mm_sub_epi8(wlo, _mm_and_si128(above, steps));
  const __m128i plain = fits(lo, hi), other = fits(wlo, whi);
  return Select(plain, lo, Select(other, wrapped, none));
}

// kWide: the spans of row pairs go through the AVX2 kernels.
template <bool kWide>
struct VectorOps {
  // The cell codes and groups of the cells h0 .. h1 - 1 of crow, sixteen at a time: the least and
  // greatest codes of two neighbouring groups give those of the group twice as long.
  static void FindCellGroups(const uint8_t* crow, const CellGroups& g, int h0, int h1) {
    const __m128i below = _mm_set1_epi8(kDirectionSteps / 2 - 1),
                  steps = _mm_set1_epi8(kDirectionSteps);
    auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    // KernelIndex as bytes: the low 7 bits when below 120, 0 for 120, else kNoSpan.
    const __m128i bits = _mm_set1_epi8(0x7F), last = _mm_set1_epi8(kDirectionSteps - 1);
    int cell = h0;
    for (; cell + 16 <= h1; cell += 16) {
      const __m128i v = _mm_and_si128(Load16(crow + cell), bits);
      const __m128i line = _mm_cmpeq_epi8(_mm_min_epu8(v, last), v);
      const __m128i same = _mm_or_si128(line, _mm_cmpeq_epi8(v, steps));  // 120 is 0
      store(g.code + cell,
            _mm_or_si128(_mm_and_si128(line, v), _mm_andnot_si128(same, _mm_set1_epi8(-1))));
    }
    for (; cell < h1; ++cell) g.code[cell] = uint8_t(KernelIndex(crow[cell]));
    std::memset(g.code + h1, kNoSpan, kCellSlack);
    // Groups of two for h0 .. h1 + 31, of four for h0 .. h1 + 15, of eight for h0 .. h1 - 1 (each
    // step reads the one before up to 16 + its length further).
    for (int h = h0; h < h1 + 48; h += 16) {
      const __m128i c = Load16(g.code + h);
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(c, below), c);  // c < 60
      store(g.wrapped + h, _mm_add_epi8(c, _mm_and_si128(low, steps)));
    }
    const uint8_t* lo = g.code;
    const uint8_t* hi = g.code;
    const uint8_t* wlo = g.wrapped;
    const uint8_t* whi = g.wrapped;
    uint8_t* spans[3] = {g.span2, g.span4, g.span8};
    for (int level = 0, step = 1; level < 3; ++level, step *= 2) {
      const int end = h1 + 32 - 16 * level;
      for (int h = h0; h < end; h += 16) {
        const __m128i l = _mm_min_epu8(Load16(lo + h), Load16(lo + h + step));
        const __m128i u = _mm_max_epu8(Load16(hi + h), Load16(hi + h + step));
        const __m128i wl = _mm_min_epu8(Load16(wlo + h), Load16(wlo + h + step));
        const __m128i wu = _mm_max_epu8(Load16(whi + h), Load16(whi + h + step));
        if (level < 2) {
          store(g.lo[level] + h, l);
          store(g.hi[level] + h, u);
          store(g.wlo[level] + h, wl);
          store(g.whi[level] + h, wu);
        }
        store(spans[level] + h, SpanStarts(l, u, wl, wu, kSpanCodes));
      }
      if (level < 2) {
        lo = g.lo[level];
        hi = g.hi[level];
        wlo = g.wlo[level];
        whi = g.whi[level];
      }
    }
  }

  // Weighted sums of the pixels c[0] and c[1] of one row (one kernel): lines along the ring rows,
  // offsets[n] from the pixel to the first lane of line n.
  static void RowPairSums(const KernelLines& k, const int* offsets, const uint8_t* c, int* s0,
                          int* s1) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    int n = 0;
    for (; n < k.wide; ++n) {
      const __m128i v = Load16(c + offsets[n]);
      AddWideLinePair(k.lines[n], v, _mm_srli_si128(v, 1), &a, &b);
    }
    for (; n < k.count; ++n) {
      const __m128i v = Load16(c + offsets[n]);
      const __m128i w0 = Weights(k.lines[n], 0);
      a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
      b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(v, 1), zero), w0));
    }
    PairSums(a, b, s0, s1);
  }

  // The same for a kernel read from the transposed copy: c0 and c1 are the two pixels there.
  static void ColumnPairSums(const KernelLines& k, const int* offsets, const uint8_t* c0,
                             const uint8_t* c1, int* s0, int* s1) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    int n = 0;
    for (; n < k.wide; ++n) {
      AddWideLinePair(k.lines[n], Load16(c0 + offsets[n]), Load16(c1 + offsets[n]), &a, &b);
    }
    for (; n < k.count; ++n) {
      const __m128i w0 = Weights(k.lines[n], 0);
      a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(Load8(c0 + offsets[n]), zero), w0));
      b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(Load8(c1 + offsets[n]), zero), w0));
    }
    PairSums(a, b, s0, s1);
  }

  // Means of four pixels of one kernel: p0[0], p0[1], p1[0], p1[1] along the loaded lines (in the
  // ring: two rows; in the transposed copy (across): two columns, whose pixel pairs are rows i and
  // i + 1). means receives (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1).
  static void QuadMeans(const KernelLines& k, const int* offsets, const uint8_t* p0,
                        const uint8_t* p1, bool across, uint8_t* means) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero, c = zero, d = zero;
    int n = 0;
    for (; n < k.wide; ++n) {
      const __m128i v = Load16(p0 + offsets[n]), u = _mm_srli_si128(v, 1);
      const __m128i x = Load16(p1 + offsets[n]), y = _mm_srli_si128(x, 1);
      const __m128i w0 = Weights(k.lines[n], 0), w1 = Weights(k.lines[n], 1);
      a = _mm_add_epi32(a, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0),
                                         _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1)));
      b = _mm_add_epi32(b, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w0),
                                         _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w1)));
      c = _mm_add_epi32(c, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x, zero), w0),
                                         _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), w1)));
      d = _mm_add_epi32(d, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(y, zero), w0),
                                         _mm_madd_epi16(_mm_unpackhi_epi8(y, zero), w1)));
    }
    for (; n < k.count; ++n) {
      const __m128i v = Load16(p0 + offsets[n]), x = Load16(p1 + offsets[n]);
      const __m128i w0 = Weights(k.lines[n], 0);
      a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
      b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(v, 1), zero), w0));
      c = _mm_add_epi32(c, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), w0));
      d = _mm_add_epi32(d, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(x, 1), zero), w0));
    }
    // In the transposed copy the pairs run down the columns: (i, j), (i + 1, j) are a and b.
    if (across) std::swap(b, c);
    // [sum of a, b, c, d], divided by 112211 at once.
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
    const __m128i q = _mm_packs_epi32(DivideByTotal(sums), _mm_setzero_si128());
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(q, q));
    for (int lane = 0; lane < 4; ++lane) means[lane] = uint8_t(uint32_t(bytes) >> (8 * lane));
  }

  // Pixels c[0..7] of one row.
  static void RunMeans(const RunKernel& k, const LineKernel& plain, const uint8_t* c,
                       uint8_t* out) {
    (void)plain;
    const __m128i zero = _mm_setzero_si128();
    const __m128i q =
        RunQuotients(k, [&](int offset) { return _mm_unpacklo_epi8(Load8(c + offset), zero); });
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), q);
  }

  // Eight 3 x 3 means in a row: the sums (at most 2295) are divided by 9 with a multiply that is
  // exact up to there.
  static void BoxMeans(const uint8_t* c, size_t stride, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    auto row = [&](const uint8_t* p) {
      return _mm_add_epi16(
          _mm_add_epi16(_mm_unpacklo_epi8(Load8(p - 1), zero), _mm_unpacklo_epi8(Load8(p), zero)),
          _mm_unpacklo_epi8(Load8(p + 1), zero));
    };
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(row(c - stride), row(c)), row(c + stride));
    const __m128i q = _mm_mulhi_epu16(sum, _mm_set1_epi16(7282));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(q, q));
  }

  // Pixels c[0..7] and c[stride + 0..7] of four cells of the span from code start (cells: their
  // codes), with AVX2 both rows at once.
  static void SpanRunMeans(const SpanKernel& span, const int* taps, const uint8_t* cells, int start,
                           const RunKernel* runs, const uint8_t* c, size_t stride, uint8_t* out) {
    if constexpr (kWide) {
      (void)runs;
      SpanMeansTwoRowsAvx2(span, taps, cells, start, c, stride, out, 8);
    } else if (cells[1] == cells[0] && cells[2] == cells[0] && cells[3] == cells[0]) {
      // One kernel: its own taps, and one weight for all lanes.
      const LineKernel& plain = kLineKernels[cells[0]];
      RunMeans(runs[cells[0]], plain, c, out);
      RunMeans(runs[cells[0]], plain, c + stride, out + stride);
    } else {
      SpanQuotientsTwoRows(span, taps, cells, start, c, stride, out);
    }
  }

  // Pixels c[0..15] and c[stride + 0..15] of eight cells of one span.
  static void SpanSixteenMeans(const SpanKernel& span, const int* taps, const uint8_t* cells,
                               int start, const RunKernel* runs, const uint8_t* c, size_t stride,
                               uint8_t* out) {
    if constexpr (kWide) {
      (void)runs;
      SpanMeansSixteenAvx2(span, taps, cells, start, c, stride, out);
    } else {
      SpanRunMeans(span, taps, cells, start, runs, c, stride, out);
      SpanRunMeans(span, taps, cells + 4, start, runs, c + 8, stride, out + 8);
    }
  }

  // Pixels c[0..3] and c[stride + 0..3] of two cells of one span (with AVX2 as half of four cells,
  // the other two the same again: their pixels, read beside these, are not stored).
  static void PairSpanMeans(const SpanKernel& span, const int* taps, const uint8_t* cells,
                            int start, const RunKernel* runs, const uint8_t* c, size_t stride,
                            uint8_t* out) {
    (void)runs;
    if constexpr (kWide) {
      const uint8_t twice[8] = {cells[0], cells[1], cells[0], cells[1],
                                cells[0], cells[1], cells[0], cells[1]};
      SpanMeansTwoRowsAvx2(span, taps, twice, start, c, stride, out, 4);
      return;
    }
    const __m128i zero = _mm_setzero_si128();
    const int lanes[4] = {0, 1, 0, 1};  // both rows hold cells 0, 1
    const __m128i q = SpanQuotients(span, taps, cells, start, lanes, [&](int offset) {
      return _mm_unpacklo_epi8(_mm_unpacklo_epi32(Load4(c + offset), Load4(c + stride + offset)),
                               zero);
    });
    const int32_t upper = _mm_cvtsi128_si32(q), lower = _mm_cvtsi128_si32(_mm_srli_si128(q, 4));
    std::memcpy(out, &upper, 4);
    std::memcpy(out + stride, &lower, 4);
  }
};

}  // namespace
}  // namespace kiv
