// Direction code and strength per half-scale cell from window sums of directional differences.
#include "quality/core/estimate_window_directions.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kiv {
namespace {

// Adds row qy of the differences to the column sums (sign 1) or removes it (sign -1); only
// the columns 1 .. w2 - 2 and cells that are not background contribute.
template <typename T>
void AddRow(T* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
            int sign) {
  const uint8_t* rec = differences + 4 * static_cast<size_t>(qy) * w2;
  const uint8_t* cls = halfClass + static_cast<size_t>(qy) * w2;
  for (int qx = 1; qx <= w2 - 2; ++qx) {
    const T keep = (cls[qx] & 0x80) ? 0 : sign;
    const uint8_t* r = rec + 4 * qx;
    T* c = col + 4 * qx;
    c[0] += keep * r[0];
    c[1] += keep * r[1];
    c[2] += keep * r[2];
    c[3] += keep * r[3];
  }
}

struct CellResult {
  int code;
  int strength;
};

// Direction code and strength of one cell from its window sums.
template <typename T>
inline CellResult Resolve(T s0, T s1, T s2, T s3, long long flatLimit) {
  // The diagonal sums are scaled by 91 / 128 for the longer diagonal step.
  const T d0 = s0, d1 = (s1 * 91) / 128, d2 = s2, d3 = (s3 * 91) / 128;
  const T m = std::max(std::max(d0, d1), std::max(d2, d3));
  // Cyclically adjacent pairs in the order of comparison, (d1, d2), (d2, d3), (d3, d0), (d0, d1);
  // the first strictly smallest sum wins. For the pair (a, b), cn and e follow it in cyclic order.
  // Written as selections so that the compiler can avoid branches.
  T a = d1, b = d2, cn = d3, e = d0;
  int base = 45;
  T best = d1 + d2;
  const bool p1 = d2 + d3 < best;
  best = p1 ? d2 + d3 : best;
  a = p1 ? d2 : a;
  b = p1 ? d3 : b;
  cn = p1 ? d0 : cn;
  e = p1 ? d1 : e;
  base = p1 ? 75 : base;
  const bool p2 = d3 + d0 < best;
  best = p2 ? d3 + d0 : best;
  a = p2 ? d3 : a;
  b = p2 ? d0 : b;
  cn = p2 ? d1 : cn;
  e = p2 ? d2 : e;
  base = p2 ? 105 : base;
  const bool p3 = d0 + d1 < best;
  a = p3 ? d0 : a;
  b = p3 ? d1 : b;
  cn = p3 ? d2 : cn;
  e = p3 ? d3 : e;
  base = p3 ? 15 : base;
  CellResult r;
  const T den = a + b + cn + e - 4 * m;  // never positive
  if (den == 0) {
    r.code = 127;
    r.strength = 254;
  } else {
    const T j = (15 * (3 * (cn - e) - a + b)) / den;
    const int code = base + static_cast<int>(j);
    r.code = code == 120 ? 0 : code;
    // a becomes the smaller difference of the pair and cn the one perpendicular to it.
    const bool swap = b < a;
    a = swap ? b : a;
    cn = swap ? e : cn;
    const T k = ((cn - a) * (15 - (j < 0 ? -j : j))) / 30;
    a = a < k ? 0 : a - k;
    r.strength = cn + k == 0 ? 254 : static_cast<int>((a * 254) / (cn + k));
  }
  if (m <= flatLimit) r.strength = 254;
  return r;
}

#ifdef __SSE2__
// Lane-wise selection: mask ? x : y.
inline __m128i Select(__m128i mask, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

inline __m128i Max(__m128i x, __m128i y) { return Select(_mm_cmpgt_epi32(x, y), x, y); }

// Truncating division of int lanes through doubles: every int is exact as a double and the
// correctly rounded quotient never reaches the next integer (that would need n / d within
// 2^-53 relative of it, while an int quotient stays at least 1 / |d| away), so the truncation
// gives n / d exactly.
inline __m128i Divide(__m128i n, __m128i d) {
  const __m128d lo = _mm_div_pd(_mm_cvtepi32_pd(n), _mm_cvtepi32_pd(d));
  const __m128d hi = _mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(n, 8)),
                                _mm_cvtepi32_pd(_mm_srli_si128(d, 8)));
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

// Four bytes widened to int lanes.
inline __m128i LoadBytes(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}

inline void StoreBytes(uint8_t* p, __m128i v) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const int32_t word = _mm_cvtsi128_si32(bytes);
  std::memcpy(p, &word, 4);
}

// Resolve for four cells at once (same steps, as lane-wise selections). Single: every value
// formed stays below 2^24 / 4 in magnitude, so that the divisions can go through floats.
// sums: the four window sums of each of the four cells, cell after cell.
template <bool kSingle>
inline void ResolveFour(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                        int flatLimit) {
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
  const __m128i d0 = _mm_unpacklo_epi64(t01, t23);
  const __m128i d1 = times91over128(_mm_unpackhi_epi64(t01, t23));
  const __m128i d2 = _mm_unpacklo_epi64(u01, u23);
  const __m128i d3 = times91over128(_mm_unpackhi_epi64(u01, u23));
  const __m128i m = Max(Max(d0, d1), Max(d2, d3));
  // The chosen pair (A, B) and the two others (Cn, E) are tracked through differences of
  // cyclic neighbours: rise = B - A and cross = E - Cn, next to best = A + B. Pair (D1, D2) has
  // rise D2 - D1 and cross D0 - D3; each later pair takes the next differences in turn.
  const __m128i x12 = _mm_sub_epi32(d2, d1), x23 = _mm_sub_epi32(d3, d2);
  const __m128i x30 = _mm_sub_epi32(d0, d3), x01 = _mm_sub_epi32(d1, d0);
  __m128i base = _mm_set1_epi32(45);
  __m128i best = _mm_add_epi32(d1, d2);
  __m128i rise = x12, cross = x30;
  const __m128i sum23 = _mm_add_epi32(d2, d3);
  const __m128i p1 = _mm_cmplt_epi32(sum23, best);
  best = Select(p1, sum23, best);
  rise = Select(p1, x23, rise);
  cross = Select(p1, x01, cross);
  base = Select(p1, _mm_set1_epi32(75), base);
  const __m128i sum30 = _mm_add_epi32(d3, d0);
  const __m128i p2 = _mm_cmplt_epi32(sum30, best);
  best = Select(p2, sum30, best);
  rise = Select(p2, x30, rise);
  cross = Select(p2, x12, cross);
  base = Select(p2, _mm_set1_epi32(105), base);
  const __m128i sum01 = _mm_add_epi32(d0, d1);
  const __m128i p3 = _mm_cmplt_epi32(sum01, best);
  best = Select(p3, sum01, best);
  rise = Select(p3, x01, rise);
  cross = Select(p3, x23, cross);
  base = Select(p3, _mm_set1_epi32(15), base);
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
  code = _mm_andnot_si128(_mm_cmpeq_epi32(code, _mm_set1_epi32(120)), code);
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
  const __m128i v254 = _mm_set1_epi32(254);
  const __m128i flat = _mm_andnot_si128(_mm_cmpgt_epi32(m, _mm_set1_epi32(flatLimit)),
                                        _mm_set1_epi32(-1));
  strength = Select(_mm_or_si128(_mm_or_si128(zeroDivisor, none), flat), v254, strength);
  code = Select(none, _mm_set1_epi32(127), code);
  // Background cells only get bit 7 of the byte found there.
  const __m128i c = LoadBytes(cls);
  const __m128i v80 = _mm_set1_epi32(0x80);
  const __m128i background = _mm_cmpeq_epi32(_mm_and_si128(c, v80), v80);
  const __m128i old = LoadBytes(dir);
  StoreBytes(dir, Select(background, _mm_or_si128(old, v80), code));
  const __m128i v255 = _mm_set1_epi32(255);
  StoreBytes(str, Select(background, Select(_mm_cmpeq_epi32(c, v255), v255, v254), strength));
}
#endif

// Direction codes and strengths of one row of cells from their int window sums; four cells at
// a time where the vector instructions exist.
// sums: four int window sums per cell, cell after cell.
// single: the window sums stay below 2^24 / 300 (see ResolveFour).
void ResolveRow(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str, int w2,
                long long flatLimit, bool single) {
  int x = 0;
#ifdef __SSE2__
  const int intFlatLimit = static_cast<int>(std::min<long long>(flatLimit, 0x7fffffff));
  if (single) {
    for (; x + 4 <= w2; x += 4) {
      ResolveFour<true>(sums + 4 * x, cls + x, dir + x, str + x, intFlatLimit);
    }
  }
  for (; x + 4 <= w2; x += 4) {
    ResolveFour<false>(sums + 4 * x, cls + x, dir + x, str + x, intFlatLimit);
  }
#else
  (void)single;
#endif
  for (; x < w2; ++x) {
    if (cls[x] & 0x80) {
      dir[x] |= 0x80;
      str[x] = cls[x] == 255 ? 255 : 254;
    } else {
      const int* c = sums + 4 * x;
      const CellResult r = Resolve(c[0], c[1], c[2], c[3], flatLimit);
      dir[x] = static_cast<uint8_t>(r.code);
      str[x] = static_cast<uint8_t>(r.strength);
    }
  }
}

// The four window sums of every cell of a row, cell after cell, from the padded column sums
// (the window of cell x covers the columns x - radius .. x + radius).
void SlideRow(const int* col, int* sums, int w2, int radius) {
#ifdef __SSE2__
  __m128i s = _mm_setzero_si128();
  for (int qx = -radius; qx <= radius; ++qx) {
    s = _mm_add_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 4 * qx)));
  }
  const int* enter = col + 4 * (radius + 1);
  const int* leave = col - 4 * radius;
  for (int x = 0; x < w2; ++x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * x), s);
    s = _mm_add_epi32(s, _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + 4 * x)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + 4 * x))));
  }
#else
  int s[4] = {0, 0, 0, 0};
  for (int qx = -radius; qx <= radius; ++qx) {
    for (int k = 0; k < 4; ++k) s[k] += col[4 * qx + k];
  }
  const int* enter = col + 4 * (radius + 1);
  const int* leave = col - 4 * radius;
  for (int x = 0; x < w2; ++x) {
    for (int k = 0; k < 4; ++k) {
      sums[4 * x + k] = s[k];
      s[k] += enter[4 * x + k] - leave[4 * x + k];
    }
  }
#endif
}

#ifdef __SSE2__
// AddRow for int column sums, four cells at a time.
void AddRowVector(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
                  int sign) {
  const uint8_t* rec = differences + 4 * static_cast<size_t>(qy) * w2;
  const uint8_t* cls = halfClass + static_cast<size_t>(qy) * w2;
  const __m128i zero = _mm_setzero_si128();
  int qx = 1;
  for (; qx + 4 <= w2 - 1; qx += 4) {
    int32_t word;
    std::memcpy(&word, cls + qx, 4);
    // Background cells (bit 7) contribute nothing: their four bytes are masked out.
    __m128i background = _mm_cmplt_epi8(_mm_cvtsi32_si128(word), zero);
    background = _mm_unpacklo_epi8(background, background);
    background = _mm_unpacklo_epi16(background, background);
    const __m128i r = _mm_andnot_si128(
        background, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 4 * qx)));
    const __m128i lo = _mm_unpacklo_epi8(r, zero), hi = _mm_unpackhi_epi8(r, zero);
    const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    __m128i* c = reinterpret_cast<__m128i*>(col + 4 * qx);
    for (int k = 0; k < 4; ++k) {
      const __m128i old = _mm_loadu_si128(c + k);
      _mm_storeu_si128(c + k, sign > 0 ? _mm_add_epi32(old, parts[k]) : _mm_sub_epi32(old, parts[k]));
    }
  }
  for (; qx <= w2 - 2; ++qx) {
    const int keep = (cls[qx] & 0x80) ? 0 : sign;
    for (int k = 0; k < 4; ++k) col[4 * qx + k] += keep * rec[4 * qx + k];
  }
}

inline void AddRow(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
                   int sign) {
  AddRowVector(col, differences, halfClass, w2, qy, sign);
}
#endif

template <typename T>
void Estimate(const uint8_t* differences, uint8_t* strength, uint8_t* direction,
              const uint8_t* halfClass, int w2, int h2, int radius, long long flatLimit, T* scratch) {
  // Column sums with radius + 1 zero columns on each side, so that the window can slide over
  // the row without bounds tests; the plane's columns 0 and w2 - 1 stay 0 as well.
  const int pad = radius + 1;
  const size_t columns = 4 * (static_cast<size_t>(w2) + 2 * pad);
  std::fill(scratch, scratch + columns, T(0));
  T* col = scratch + 4 * pad;
  // With int sums, the window sums of a row go to four int rows after the column sums and are
  // resolved together.
  int* rowSums = reinterpret_cast<int*>(scratch + columns);
  const bool byRow = sizeof(T) == sizeof(int);
  // Whether every value the resolution forms stays below 2^24 / 4 (window sums below
  // 2^24 / 300), so that its divisions can go through floats.
  const long long side = 2LL * radius + 1;
  const bool single = 255LL * std::min<long long>(side, w2) * std::min<long long>(side, h2) * 300 <
                      (1LL << 24);
  for (int qy = 1; qy <= std::min(h2 - 2, radius); ++qy) AddRow(col, differences, halfClass, w2, qy, 1);
  for (int hy = 0; hy < h2; ++hy) {
    if (hy > 0) {
      const int enter = hy + radius;
      const int leave = hy - radius - 1;
      if (enter >= 1 && enter <= h2 - 2) AddRow(col, differences, halfClass, w2, enter, 1);
      if (leave >= 1 && leave <= h2 - 2) AddRow(col, differences, halfClass, w2, leave, -1);
    }
    T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int qx = -radius; qx <= radius; ++qx) {  // the window of column 0
      s0 += col[4 * qx];
      s1 += col[4 * qx + 1];
      s2 += col[4 * qx + 2];
      s3 += col[4 * qx + 3];
    }
    const size_t rowStart = static_cast<size_t>(hy) * w2;
    const uint8_t* cls = halfClass + rowStart;
    uint8_t* dir = direction + rowStart;
    uint8_t* str = strength + rowStart;
    const T* enter = col + 4 * (radius + 1);
    const T* leave = col - 4 * radius;
    if (byRow) {
      SlideRow(reinterpret_cast<const int*>(col), rowSums, w2, radius);
      ResolveRow(rowSums, cls, dir, str, w2, flatLimit, single);
      continue;
    }
    for (int hx = 0; hx < w2; ++hx) {
      if (cls[hx] & 0x80) {
        dir[hx] |= 0x80;
        str[hx] = cls[hx] == 255 ? 255 : 254;
      } else {
        const CellResult r = Resolve(s0, s1, s2, s3, flatLimit);
        dir[hx] = static_cast<uint8_t>(r.code);
        str[hx] = static_cast<uint8_t>(r.strength);
      }
      const T* in = enter + 4 * hx;
      const T* out = leave + 4 * hx;
      s0 += in[0] - out[0];
      s1 += in[1] - out[1];
      s2 += in[2] - out[2];
      s3 += in[3] - out[3];
    }
  }
}

// Whether the window sums and the products formed from them fit in 32 bits.
bool FitsInt32(int w2, int h2, int radius) {
  const long long side = 2LL * radius + 1;
  const long long largest = 255LL * std::min<long long>(side, w2) * std::min<long long>(side, h2);
  return largest * 300 < 0x7fffffffLL;
}

}  // namespace

// The radius the windows effectively have: beyond the plane they clip to the same cells.
static int EffectiveRadius(int w2, int h2, int radius) {
  return std::max(0, std::min(radius, std::max(w2, h2)));
}

size_t EstimateWindowDirectionsScratchSize(int w2, int h2, int radius) {
  if (w2 <= 0 || h2 <= 0) return 1;
  const int r = EffectiveRadius(w2, h2, radius);
  // Column sums (four per column, padded), then four rows of int window sums.
  return 4 * sizeof(long long) * (static_cast<size_t>(w2) + 2 * (static_cast<size_t>(r) + 1)) +
         4 * sizeof(int) * static_cast<size_t>(w2);
}

void EstimateWindowDirections(const uint8_t* differences, uint8_t* strength, uint8_t* direction,
                              const uint8_t* halfClass, int w2, int h2, int radius, void* scratch) {
  if (w2 <= 0 || h2 <= 0) return;
  // Beyond 2^20 every threshold below already exceeds any window's values.
  radius = std::max(0, std::min(radius, 1 << 20));
  // A window with no dominant difference above 9 per cell is flat.
  const long long side = 2LL * radius + 1;
  const long long flatLimit = 9 * side * side;
  radius = EffectiveRadius(w2, h2, radius);
  if (FitsInt32(w2, h2, radius)) {
    Estimate(differences, strength, direction, halfClass, w2, h2, radius, flatLimit,
             static_cast<int*>(scratch));
  } else {
    Estimate(differences, strength, direction, halfClass, w2, h2, radius, flatLimit,
             static_cast<long long*>(scratch));
  }
}

}  // namespace kiv
