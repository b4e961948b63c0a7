// The SSE2 kernels of the window directions: column sums and window sums four lanes at a time,
// and the resolution of four cells at once (the same steps as lane-wise selections).
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/estimate_window_directions_kernels.h"

namespace kiv {
namespace {

inline __m128i Max(__m128i x, __m128i y) { return Select(_mm_cmpgt_epi32(x, y), x, y); }

// Truncating division of int lanes through doubles: every int is exact as a double and the
// correctly rounded quotient never reaches the next integer (that would need n / d within
// 2^-53 relative of it, while an int quotient stays at least 1 / |d| away), so the truncation
// gives n / d exactly.
inline __m128i Divide(__m128i n, __m128i d) {
  const __m128d lo = _mm_div_pd(_mm_cvtepi32_pd(n), _mm_cvtepi32_pd(d));
  const __m128d hi =
      _mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(n, 8)), _mm_cvtepi32_pd(_mm_srli_si128(d, 8)));
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

// The same through floats, four lanes per division, for operands with |n| + |d| below 2^24:
// both are exact as floats, and the rounded quotient stays below the next integer, which lies
// at least 1 / |d| beyond n / d, more than half a unit in the last place there.
inline __m128i DivideSingle(__m128i n, __m128i d) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
}

// trunc(x * y / 30) of int lanes with |x * y| below 2^24 (the product is exact as a float).
inline __m128i MultiplyDivideSingle(__m128i x, __m128i y) {
  return _mm_cvttps_epi32(
      _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(x), _mm_cvtepi32_ps(y)), _mm_set1_ps(30.0f)));
}

// trunc(x * y / z) of int lanes whose product stays below 2^53 in magnitude.
inline __m128i MultiplyDivide(__m128i x, __m128i y, __m128d z) {
  const __m128d lo = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(y)), z);
  const __m128d hi = _mm_div_pd(
      _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(x, 8)), _mm_cvtepi32_pd(_mm_srli_si128(y, 8))), z);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

inline void StoreBytes(uint8_t* p, __m128i v) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const int32_t word = _mm_cvtsi128_si32(bytes);
  std::memcpy(p, &word, 4);
}

// The pair chosen so far in the cyclic comparison: its sum (best), rise, cross and base code.
struct PairChoice {
  __m128i best, rise, cross, base;
};

// Takes the pair (sum, rise, cross, base) in the lanes where its sum is strictly below the best.
inline void TakeIfSmaller(PairChoice* choice, __m128i sum, __m128i rise, __m128i cross, int base) {
  const __m128i smaller = _mm_cmplt_epi32(sum, choice->best);
  choice->best = Select(smaller, sum, choice->best);
  choice->rise = Select(smaller, rise, choice->rise);
  choice->cross = Select(smaller, cross, choice->cross);
  choice->base = Select(smaller, _mm_set1_epi32(base), choice->base);
}

// The four sums of four cells, lane i of dk sum k of cell i (the diagonal ones scaled), and
// their largest value m per cell.
struct FourCells {
  __m128i d0, d1, d2, d3, m;
};

// sums: the four window sums of each of the four cells, cell after cell.
inline FourCells LoadFour(const int* sums) {
  auto times91over128 = [](__m128i v) {  // 91 = 64 + 32 - 4 - 1; the sums are never negative
    const __m128i t = _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(v, 6), _mm_slli_epi32(v, 5)),
                                    _mm_add_epi32(_mm_slli_epi32(v, 2), v));
    return _mm_srli_epi32(t, 7);
  };
  const __m128i* v = reinterpret_cast<const __m128i*>(sums);
  const __m128i v0 = _mm_loadu_si128(v), v1 = _mm_loadu_si128(v + 1);
  const __m128i v2 = _mm_loadu_si128(v + 2), v3 = _mm_loadu_si128(v + 3);
  const __m128i t01 = _mm_unpacklo_epi32(v0, v1), t23 = _mm_unpacklo_epi32(v2, v3);
  const __m128i u01 = _mm_unpackhi_epi32(v0, v1), u23 = _mm_unpackhi_epi32(v2, v3);
  FourCells cells;
  cells.d0 = _mm_unpacklo_epi64(t01, t23);
  cells.d1 = times91over128(_mm_unpackhi_epi64(t01, t23));
  cells.d2 = _mm_unpacklo_epi64(u01, u23);
  cells.d3 = times91over128(_mm_unpackhi_epi64(u01, u23));
  cells.m = Max(Max(cells.d0, cells.d1), Max(cells.d2, cells.d3));
  return cells;
}

// Whether every sum of the four cells (at most m) is below 2^24 / 300, so that every value the
// resolution forms stays below 2^24 / 4 and its divisions can go through floats.
inline bool SmallEnoughForFloats(__m128i m) {
  return _mm_movemask_epi8(_mm_cmpgt_epi32(m, _mm_set1_epi32((1 << 24) / 300 - 1))) == 0;
}

// Resolve for four cells at once (same steps, as lane-wise selections). Single: every value
// formed stays below 2^24 / 4 in magnitude, so that the divisions can go through floats.
template <bool kSingle>
inline void ResolveFour(const FourCells& cells, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                        int flatLimit) {
  const __m128i d0 = cells.d0, d1 = cells.d1, d2 = cells.d2, d3 = cells.d3, m = cells.m;
  // The chosen pair (A, B) and the two others (Cn, E) are tracked through differences of
  // cyclic neighbours: rise = B - A and cross = E - Cn, next to best = A + B. Pair (D1, D2) has
  // rise D2 - D1 and cross D0 - D3; each later pair takes the next differences in turn.
  const __m128i x12 = _mm_sub_epi32(d2, d1), x23 = _mm_sub_epi32(d3, d2);
  const __m128i x30 = _mm_sub_epi32(d0, d3), x01 = _mm_sub_epi32(d1, d0);
  PairChoice choice{_mm_add_epi32(d1, d2), x12, x30, _mm_set1_epi32(45)};
  TakeIfSmaller(&choice, _mm_add_epi32(d2, d3), x23, x01, 75);
  TakeIfSmaller(&choice, _mm_add_epi32(d3, d0), x30, x12, 105);
  TakeIfSmaller(&choice, _mm_add_epi32(d0, d1), x01, x23, 15);
  const __m128i best = choice.best, rise = choice.rise, cross = choice.cross, base = choice.base;
  const __m128i total = _mm_add_epi32(_mm_add_epi32(d0, d1), _mm_add_epi32(d2, d3));
  const __m128i den = _mm_sub_epi32(total, _mm_slli_epi32(m, 2));  // A + B + Cn + E - 4M
  const __m128i none = _mm_cmpeq_epi32(den, _mm_setzero_si128());
  // 15 x (3 (Cn - E) - A + B) = 15 x (rise - 3 cross). All four sums are equal when den is 0,
  // so the numerator is 0 then as well.
  const __m128i u = _mm_sub_epi32(rise, _mm_add_epi32(_mm_slli_epi32(cross, 1), cross));
  const __m128i num = _mm_sub_epi32(_mm_slli_epi32(u, 4), u);
  const __m128i safeDen = Select(none, _mm_set1_epi32(-1), den);
  const __m128i j = kSingle ? DivideSingle(num, safeDen) : Divide(num, safeDen);
  __m128i code = _mm_add_epi32(base, j);
  code = _mm_andnot_si128(_mm_cmpeq_epi32(code, _mm_set1_epi32(kDirectionSteps)), code);
  // a = min(A, B) = (A + B - |B - A|) / 2; cn = E when B < A, else Cn, from Cn + E and E - Cn
  // (sum and difference of two integers have the same parity: the halves are exact).
  const __m128i swap = _mm_srai_epi32(rise, 31);  // B < A
  const __m128i absRise = _mm_sub_epi32(_mm_xor_si128(rise, swap), swap);
  __m128i a = _mm_srli_epi32(_mm_sub_epi32(best, absRise), 1);
  const __m128i signedCross = _mm_sub_epi32(_mm_xor_si128(cross, swap), swap);
  const __m128i cn = _mm_srli_epi32(_mm_sub_epi32(_mm_sub_epi32(total, best), signedCross), 1);
  const __m128i sign = _mm_srai_epi32(j, 31);
  const __m128i absJ = _mm_sub_epi32(_mm_xor_si128(j, sign), sign);
  const __m128i lengthDifference = _mm_sub_epi32(cn, a);
  const __m128i weight = _mm_sub_epi32(_mm_set1_epi32(15), absJ);
  const __m128i k = kSingle ? MultiplyDivideSingle(lengthDifference, weight)
                            : MultiplyDivide(lengthDifference, weight, _mm_set1_pd(30.0));
  a = _mm_sub_epi32(a, k);
  a = _mm_andnot_si128(_mm_srai_epi32(a, 31), a);  // 0 when a < k
  const __m128i divisor = _mm_add_epi32(cn, k);
  const __m128i zeroDivisor = _mm_cmpeq_epi32(divisor, _mm_setzero_si128());
  const __m128i a254 = _mm_sub_epi32(_mm_slli_epi32(a, 8), _mm_slli_epi32(a, 1));
  const __m128i safeDivisor = Select(zeroDivisor, _mm_set1_epi32(1), divisor);
  __m128i strength = kSingle ? DivideSingle(a254, safeDivisor) : Divide(a254, safeDivisor);
  const __m128i noUsableStrength = _mm_set1_epi32(kNoUsableStrength);
  const __m128i flat =
      _mm_andnot_si128(_mm_cmpgt_epi32(m, _mm_set1_epi32(flatLimit)), _mm_set1_epi32(-1));
  strength =
      Select(_mm_or_si128(_mm_or_si128(zeroDivisor, none), flat), noUsableStrength, strength);
  code = Select(none, _mm_set1_epi32(kNoDirection), code);
  // Background cells only get bit 7 of the byte found there.
  const __m128i c = WidenFour(cls);
  const __m128i flag = _mm_set1_epi32(kBackgroundFlag);
  const __m128i background = _mm_cmpeq_epi32(_mm_and_si128(c, flag), flag);
  if (_mm_movemask_epi8(background) == 0) {  // no background cell among the four
    StoreBytes(dir, code);
    StoreBytes(str, strength);
    return;
  }
  const __m128i old = WidenFour(dir);
  StoreBytes(dir, Select(background, _mm_or_si128(old, flag), code));
  const __m128i v255 = _mm_set1_epi32(255);
  StoreBytes(
      str, Select(background, Select(_mm_cmpeq_epi32(c, v255), v255, noUsableStrength), strength));
}

void ResolveDirectionRowSse2(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                             int w2, long long flatLimit, bool single) {
  int x = 0;
  const int intFlatLimit = static_cast<int>(std::min<long long>(flatLimit, 0x7fffffff));
  // Without the row's bound (single) the cells go through floats four by four wherever their
  // own sums allow it.
  for (; x + 4 <= w2; x += 4) {
    const FourCells cells = LoadFour(sums + 4 * x);
    if (single || SmallEnoughForFloats(cells.m)) {
      ResolveFour<true>(cells, cls + x, dir + x, str + x, intFlatLimit);
    } else {
      ResolveFour<false>(cells, cls + x, dir + x, str + x, intFlatLimit);
    }
  }
  ResolveDirectionRowPlain(sums, cls, dir, str, x, w2, flatLimit);
}

void SlideWindowRowSse2(const int* col, int* sums, int w2, int radius) {
  __m128i s = _mm_setzero_si128();
  for (int qx = -radius; qx <= radius; ++qx) {
    s = _mm_add_epi32(s, Load16(col + 4 * qx));
  }
  const int* enter = col + 4 * (radius + 1);
  const int* leave = col - 4 * radius;
  for (int x = 0; x < w2; ++x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * x), s);
    s = _mm_add_epi32(s, _mm_sub_epi32(Load16(enter + 4 * x), Load16(leave + 4 * x)));
  }
}

// Four cells at a time.
void AddDifferenceRowSse2(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                          int qy, int sign) {
  const uint8_t* rec = differences + 4 * static_cast<size_t>(qy) * w2;
  const uint8_t* cls = halfClass + static_cast<size_t>(qy) * w2;
  const __m128i zero = _mm_setzero_si128();
  int qx = 1;
  for (; qx + 4 <= w2 - 1; qx += 4) {
    // Background cells (bit 7) contribute nothing: their four bytes are masked out.
    __m128i background = _mm_cmplt_epi8(Load4(cls + qx), zero);
    background = _mm_unpacklo_epi8(background, background);
    background = _mm_unpacklo_epi16(background, background);
    const __m128i r = _mm_andnot_si128(background, Load16(rec + 4 * qx));
    const __m128i lo = _mm_unpacklo_epi8(r, zero), hi = _mm_unpackhi_epi8(r, zero);
    const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    __m128i* c = reinterpret_cast<__m128i*>(col + 4 * qx);
    for (int k = 0; k < 4; ++k) {
      const __m128i old = _mm_loadu_si128(c + k);
      _mm_storeu_si128(c + k,
                       sign > 0 ? _mm_add_epi32(old, parts[k]) : _mm_sub_epi32(old, parts[k]));
    }
  }
  for (; qx <= w2 - 2; ++qx) {
    const int keep = (cls[qx] & kBackgroundFlag) ? 0 : sign;
    for (int k = 0; k < 4; ++k) col[4 * qx + k] += keep * rec[4 * qx + k];
  }
}

void MoveDifferenceRowsSse2(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                            int enter, int leave) {
  AddDifferenceRowSse2(col, differences, halfClass, w2, enter, 1);
  AddDifferenceRowSse2(col, differences, halfClass, w2, leave, -1);
}

void SlideResolveRowSse2(const int* col, int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                         int w2, int radius, long long flatLimit, bool single) {
  SlideWindowRowSse2(col, sums, w2, radius);
  ResolveDirectionRowSse2(sums, cls, dir, str, w2, flatLimit, single);
}

}  // namespace

const WindowDirectionKernels WindowDirectionKernels::kSse2 = {
    AddDifferenceRowSse2, MoveDifferenceRowsSse2, SlideWindowRowSse2, ResolveDirectionRowSse2,
    SlideResolveRowSse2};

}  // namespace kiv
