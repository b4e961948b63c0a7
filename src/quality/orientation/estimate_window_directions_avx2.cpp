// The AVX2 kernels of the window directions: the resolution of eight cells at once, the same
// steps as the SSE2 kernel's four (lane-wise selections, the divisions through doubles or, for
// small sums, floats), so the same codes and strengths; the column sums eight cells and the window
// sums two cells at a time.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/orientation/estimate_window_directions_kernels.h"

namespace kiv {
namespace {

// Lane-wise mask ? x : y (mask lanes all ones or all zeros).
inline __m256i Choose(__m256i mask, __m256i x, __m256i y) { return _mm256_blendv_epi8(y, x, mask); }

// Truncating division of int lanes through doubles, four lanes per division (exact: see the SSE2
// kernel).
inline __m256i Divide(__m256i n, __m256i d) {
  const __m128i lo =
      _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(n)),
                                        _mm256_cvtepi32_pd(_mm256_castsi256_si128(d))));
  const __m128i hi =
      _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)),
                                        _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1))));
  return _mm256_set_m128i(hi, lo);
}

// trunc(x * y / 30) of int lanes with |x * y| below 2^24.
inline __m256i MultiplyDivideSingle(__m256i x, __m256i y) {
  return _mm256_cvttps_epi32(_mm256_div_ps(
      _mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(y)), _mm256_set1_ps(30.0f)));
}

// trunc(x * y / 30) of int lanes whose product stays below 2^53 in magnitude.
inline __m256i MultiplyDivide(__m256i x, __m256i y) {
  const __m256d z = _mm256_set1_pd(30.0);
  auto half = [&](__m128i a, __m128i b) {
    return _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b)), z));
  };
  return _mm256_set_m128i(half(_mm256_extracti128_si256(x, 1), _mm256_extracti128_si256(y, 1)),
                          half(_mm256_castsi256_si128(x), _mm256_castsi256_si128(y)));
}

// Bytes p[0..7] as eight int lanes.
inline __m256i WidenEight(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Two sets of eight int lanes of 0..255 as bytes p[0..7] and q[0..7], packed together.
inline void StoreEightTwice(uint8_t* p, __m256i v, uint8_t* q, __m256i w) {
  // Per 128-bit half the bytes of v's four lanes, then w's (and again); gathered to v's eight,
  // then w's eight.
  const __m256i words = _mm256_packs_epi32(v, w);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m128i both = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), both);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_unpackhi_epi64(both, both));
}

struct PairChoice {
  __m256i best, rise, cross, base;
};

inline void TakeIfSmaller(PairChoice* choice, __m256i sum, __m256i rise, __m256i cross, int base) {
  const __m256i smaller = _mm256_cmpgt_epi32(choice->best, sum);
  choice->best = Choose(smaller, sum, choice->best);
  choice->rise = Choose(smaller, rise, choice->rise);
  choice->cross = Choose(smaller, cross, choice->cross);
  choice->base = Choose(smaller, _mm256_set1_epi32(base), choice->base);
}

// The four sums of eight cells, lane i of dk sum k of cell i (the diagonal ones scaled), and
// their largest value m per cell.
struct EightCells {
  __m256i d0, d1, d2, d3, m;
};

// a, b, c, e: the four window sums of cells 0 and 1, 2 and 3, 4 and 5, 6 and 7.
inline EightCells TransposeEight(__m256i a, __m256i b, __m256i c, __m256i e) {
  auto times91over128 = [](__m256i v) {  // the sums are never negative and v x 91 fits
    return _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(91)), 7);
  };
  // Cells c and c + 4 side by side in each 128-bit half, then the four-by-four transposition of
  // the SSE2 kernel in both halves at once: lane i of dk is sum k of cell i.
  const __m256i v0 = _mm256_permute2x128_si256(a, c, 0x20);  // cells 0 and 4
  const __m256i v1 = _mm256_permute2x128_si256(a, c, 0x31);  // cells 1 and 5
  const __m256i v2 = _mm256_permute2x128_si256(b, e, 0x20);  // cells 2 and 6
  const __m256i v3 = _mm256_permute2x128_si256(b, e, 0x31);  // cells 3 and 7
  const __m256i t01 = _mm256_unpacklo_epi32(v0, v1), t23 = _mm256_unpacklo_epi32(v2, v3);
  const __m256i u01 = _mm256_unpackhi_epi32(v0, v1), u23 = _mm256_unpackhi_epi32(v2, v3);
  EightCells cells;
  cells.d0 = _mm256_unpacklo_epi64(t01, t23);
  cells.d1 = times91over128(_mm256_unpackhi_epi64(t01, t23));
  cells.d2 = _mm256_unpacklo_epi64(u01, u23);
  cells.d3 = times91over128(_mm256_unpackhi_epi64(u01, u23));
  cells.m =
      _mm256_max_epi32(_mm256_max_epi32(cells.d0, cells.d1), _mm256_max_epi32(cells.d2, cells.d3));
  return cells;
}

// sums: the four window sums of each of the eight cells, cell after cell.
inline EightCells LoadEight(const int* sums) {
  const __m256i* v = reinterpret_cast<const __m256i*>(sums);
  return TransposeEight(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1), _mm256_loadu_si256(v + 2),
                        _mm256_loadu_si256(v + 3));
}

// Whether every sum of the eight cells (at most m) is below 2^24 / 300, so that every value the
// resolution forms stays below 2^24 / 4 and its divisions can go through floats.
inline bool SmallEnoughForFloats(__m256i m) {
  const __m256i large = _mm256_cmpgt_epi32(m, _mm256_set1_epi32((1 << 24) / 300 - 1));
  return _mm256_testz_si256(large, large) != 0;
}

// Resolve for eight cells at once (same steps, as lane-wise selections). Single: every value
// formed stays below 2^24 / 4 in magnitude, so that the divisions can go through floats.
template <bool kSingle>
inline void ResolveEight(const EightCells& cells, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                         int flatLimit) {
  const __m256i d0 = cells.d0, d1 = cells.d1, d2 = cells.d2, d3 = cells.d3, m = cells.m;
  const __m256i x12 = _mm256_sub_epi32(d2, d1), x23 = _mm256_sub_epi32(d3, d2);
  const __m256i x30 = _mm256_sub_epi32(d0, d3), x01 = _mm256_sub_epi32(d1, d0);
  PairChoice choice{_mm256_add_epi32(d1, d2), x12, x30, _mm256_set1_epi32(45)};
  TakeIfSmaller(&choice, _mm256_add_epi32(d2, d3), x23, x01, 75);
  TakeIfSmaller(&choice, _mm256_add_epi32(d3, d0), x30, x12, 105);
  TakeIfSmaller(&choice, _mm256_add_epi32(d0, d1), x01, x23, 15);
  const __m256i best = choice.best, rise = choice.rise, cross = choice.cross, base = choice.base;
  const __m256i total = _mm256_add_epi32(_mm256_add_epi32(d0, d1), _mm256_add_epi32(d2, d3));
  const __m256i den = _mm256_sub_epi32(total, _mm256_slli_epi32(m, 2));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i none = _mm256_cmpeq_epi32(den, zero);
  const __m256i u = _mm256_sub_epi32(rise, _mm256_add_epi32(_mm256_slli_epi32(cross, 1), cross));
  const __m256i safeDen = Choose(none, _mm256_set1_epi32(-1), den);
  __m256i j;
  if constexpr (kSingle) {  // 15 u is exact as a float
    j = _mm256_cvttps_epi32(_mm256_div_ps(
        _mm256_mul_ps(_mm256_cvtepi32_ps(u), _mm256_set1_ps(15.0f)), _mm256_cvtepi32_ps(safeDen)));
  } else {
    j = Divide(_mm256_sub_epi32(_mm256_slli_epi32(u, 4), u), safeDen);
  }
  __m256i code = _mm256_add_epi32(base, j);
  code = _mm256_andnot_si256(_mm256_cmpeq_epi32(code, _mm256_set1_epi32(kDirectionSteps)), code);
  const __m256i swap = _mm256_srai_epi32(rise, 31);
  const __m256i absRise = _mm256_abs_epi32(rise);
  __m256i lesser = _mm256_srli_epi32(_mm256_sub_epi32(best, absRise), 1);
  const __m256i signedCross = _mm256_sub_epi32(_mm256_xor_si256(cross, swap), swap);
  const __m256i cn =
      _mm256_srli_epi32(_mm256_sub_epi32(_mm256_sub_epi32(total, best), signedCross), 1);
  const __m256i absJ = _mm256_abs_epi32(j);
  const __m256i lengthDifference = _mm256_sub_epi32(cn, lesser);
  const __m256i weight = _mm256_sub_epi32(_mm256_set1_epi32(15), absJ);
  const __m256i k = kSingle ? MultiplyDivideSingle(lengthDifference, weight)
                            : MultiplyDivide(lengthDifference, weight);
  lesser = _mm256_sub_epi32(lesser, k);
  lesser = _mm256_andnot_si256(_mm256_srai_epi32(lesser, 31), lesser);  // 0 when a < k
  const __m256i divisor = _mm256_add_epi32(cn, k);
  const __m256i zeroDivisor = _mm256_cmpeq_epi32(divisor, zero);
  const __m256i safeDivisor = Choose(zeroDivisor, _mm256_set1_epi32(1), divisor);
  __m256i strength;
  if constexpr (kSingle) {  // 254 a is exact as a float
    strength = _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(lesser), _mm256_set1_ps(254.0f)),
                      _mm256_cvtepi32_ps(safeDivisor)));
  } else {
    const __m256i a254 =
        _mm256_sub_epi32(_mm256_slli_epi32(lesser, 8), _mm256_slli_epi32(lesser, 1));
    strength = Divide(a254, safeDivisor);
  }
  const __m256i noUsableStrength = _mm256_set1_epi32(kNoUsableStrength);
  // Usable: a divisor, a direction and a window that is not flat.
  const __m256i usable = _mm256_andnot_si256(_mm256_or_si256(zeroDivisor, none),
                                             _mm256_cmpgt_epi32(m, _mm256_set1_epi32(flatLimit)));
  strength = Choose(usable, strength, noUsableStrength);
  code = Choose(none, _mm256_set1_epi32(kNoDirection), code);
  // Background cells only get bit 7 of the byte found there.
  const __m256i classes = WidenEight(cls);
  const __m256i flag = _mm256_set1_epi32(kBackgroundFlag);
  const __m256i background = _mm256_cmpeq_epi32(_mm256_and_si256(classes, flag), flag);
  if (!_mm256_testz_si256(background, background)) {
    code = Choose(background, _mm256_or_si256(WidenEight(dir), flag), code);
    const __m256i v255 = _mm256_set1_epi32(255);
    strength = Choose(background, Choose(_mm256_cmpeq_epi32(classes, v255), v255, noUsableStrength),
                      strength);
  }
  StoreEightTwice(dir, code, str, strength);
}

void ResolveDirectionRowAvx2(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                             int w2, long long flatLimit, bool single) {
  int x = 0;
  const int intFlatLimit = static_cast<int>(std::min<long long>(flatLimit, 0x7fffffff));
  // Without the row's bound (single) the cells go through floats eight by eight wherever their
  // own sums allow it.
  for (; x + 8 <= w2; x += 8) {
    const EightCells cells = LoadEight(sums + 4 * x);
    if (single || SmallEnoughForFloats(cells.m)) {
      ResolveEight<true>(cells, cls + x, dir + x, str + x, intFlatLimit);
    } else {
      ResolveEight<false>(cells, cls + x, dir + x, str + x, intFlatLimit);
    }
  }
  ResolveDirectionRowPlain(sums, cls, dir, str, x, w2, flatLimit);
}

// Two cells per vector: the window sums of cells x and x + 1 are [s, s] plus [0, d(x)], where
// d(x) = enter - leave of cell x, and the next pair's are d(x) + d(x + 1) further on.
void SlideWindowRowAvx2(const int* col, int* sums, int w2, int radius) {
  __m128i s = _mm_setzero_si128();
  for (int qx = -radius; qx <= radius; ++qx) {
    s = _mm_add_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 4 * qx)));
  }
  const int* enter = col + 4 * (radius + 1);
  const int* leave = col - 4 * radius;
  __m256i pair = _mm256_set_m128i(s, s);
  int x = 0;
  for (; x + 2 <= w2; x += 2) {
    const __m256i d =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(enter + 4 * x)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(leave + 4 * x)));
    const __m256i first = _mm256_permute2x128_si256(d, d, 0x08);  // [0, d(x)]
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * x), _mm256_add_epi32(pair, first));
    pair = _mm256_add_epi32(pair, _mm256_add_epi32(d, _mm256_permute2x128_si256(d, d, 0x01)));
  }
  if (x < w2) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * x), _mm256_castsi256_si128(pair));
  }
}

// The window sums of a row straight into the resolution, eight cells at a time (the pairs of
// cells of SlideWindowRowAvx2 kept in registers); the last cells' sums go through sums to the
// plain resolution.
void SlideResolveRowAvx2(const int* col, int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                         int w2, int radius, long long flatLimit, bool single) {
  __m128i s = _mm_setzero_si128();
  for (int qx = -radius; qx <= radius; ++qx) {
    s = _mm_add_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 4 * qx)));
  }
  const int* enter = col + 4 * (radius + 1);
  const int* leave = col - 4 * radius;
  const int intFlatLimit = static_cast<int>(std::min<long long>(flatLimit, 0x7fffffff));
  __m256i pair = _mm256_set_m128i(s, s);
  // The sums of cells x and x + 1, and pair moved on to the next two.
  auto two = [&](int x) {
    const __m256i d =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(enter + 4 * x)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(leave + 4 * x)));
    const __m256i sumsOfTwo = _mm256_add_epi32(pair, _mm256_permute2x128_si256(d, d, 0x08));
    pair = _mm256_add_epi32(pair, _mm256_add_epi32(d, _mm256_permute2x128_si256(d, d, 0x01)));
    return sumsOfTwo;
  };
  int x = 0;
  for (; x + 8 <= w2; x += 8) {
    const __m256i a = two(x), b = two(x + 2), c = two(x + 4), e = two(x + 6);
    const EightCells cells = TransposeEight(a, b, c, e);
    if (single || SmallEnoughForFloats(cells.m)) {
      ResolveEight<true>(cells, cls + x, dir + x, str + x, intFlatLimit);
    } else {
      ResolveEight<false>(cells, cls + x, dir + x, str + x, intFlatLimit);
    }
  }
  const int from = x;
  for (; x + 2 <= w2; x += 2) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * x), two(x));
  }
  if (x < w2) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * x), _mm256_castsi256_si128(pair));
  }
  ResolveDirectionRowPlain(sums, cls, dir, str, from, w2, flatLimit);
}

// Eight cells at a time.
void AddDifferenceRowAvx2(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                          int qy, int sign) {
  const uint8_t* rec = differences + 4 * static_cast<size_t>(qy) * w2;
  const uint8_t* cls = halfClass + static_cast<size_t>(qy) * w2;
  const __m128i zero = _mm_setzero_si128();
  int qx = 1;
  for (; qx + 8 <= w2 - 1; qx += 8) {
    // Background cells (bit 7) contribute nothing: their four bytes are masked out.
    const __m128i background =
        _mm_cmplt_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cls + qx)), zero);
    const __m128i pairs = _mm_unpacklo_epi8(background, background);
    const __m256i mask =
        _mm256_set_m128i(_mm_unpackhi_epi16(pairs, pairs), _mm_unpacklo_epi16(pairs, pairs));
    const __m256i r = _mm256_andnot_si256(
        mask, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rec + 4 * qx)));
    const __m128i rlo = _mm256_castsi256_si128(r), rhi = _mm256_extracti128_si256(r, 1);
    const __m256i parts[4] = {
        _mm256_cvtepu8_epi32(rlo), _mm256_cvtepu8_epi32(_mm_srli_si128(rlo, 8)),
        _mm256_cvtepu8_epi32(rhi), _mm256_cvtepu8_epi32(_mm_srli_si128(rhi, 8))};
    __m256i* c = reinterpret_cast<__m256i*>(col + 4 * qx);
    for (int k = 0; k < 4; ++k) {
      const __m256i old = _mm256_loadu_si256(c + k);
      _mm256_storeu_si256(
          c + k, sign > 0 ? _mm256_add_epi32(old, parts[k]) : _mm256_sub_epi32(old, parts[k]));
    }
  }
  for (; qx <= w2 - 2; ++qx) {
    const int keep = (cls[qx] & kBackgroundFlag) ? 0 : sign;
    for (int k = 0; k < 4; ++k) col[4 * qx + k] += keep * rec[4 * qx + k];
  }
}

// Eight cells at a time, both rows' records in one pass over the column sums.
void MoveDifferenceRowsAvx2(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                            int enter, int leave) {
  const uint8_t* enterRec = differences + 4 * static_cast<size_t>(enter) * w2;
  const uint8_t* leaveRec = differences + 4 * static_cast<size_t>(leave) * w2;
  const uint8_t* enterCls = halfClass + static_cast<size_t>(enter) * w2;
  const uint8_t* leaveCls = halfClass + static_cast<size_t>(leave) * w2;
  const __m128i zero = _mm_setzero_si128();
  // The records of eight cells with those of background cells (bit 7) masked out.
  auto records = [&](const uint8_t* rec, const uint8_t* cls, int qx) {
    const __m128i background =
        _mm_cmplt_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cls + qx)), zero);
    const __m128i pairs = _mm_unpacklo_epi8(background, background);
    const __m256i mask =
        _mm256_set_m128i(_mm_unpackhi_epi16(pairs, pairs), _mm_unpacklo_epi16(pairs, pairs));
    return _mm256_andnot_si256(mask,
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rec + 4 * qx)));
  };
  int qx = 1;
  for (; qx + 8 <= w2 - 1; qx += 8) {
    const __m256i in = records(enterRec, enterCls, qx), out = records(leaveRec, leaveCls, qx);
    const __m128i inLo = _mm256_castsi256_si128(in), inHi = _mm256_extracti128_si256(in, 1);
    const __m128i outLo = _mm256_castsi256_si128(out), outHi = _mm256_extracti128_si256(out, 1);
    const __m128i inParts[4] = {inLo, _mm_srli_si128(inLo, 8), inHi, _mm_srli_si128(inHi, 8)};
    const __m128i outParts[4] = {outLo, _mm_srli_si128(outLo, 8), outHi, _mm_srli_si128(outHi, 8)};
    __m256i* c = reinterpret_cast<__m256i*>(col + 4 * qx);
    for (int k = 0; k < 4; ++k) {
      const __m256i change =
          _mm256_sub_epi32(_mm256_cvtepu8_epi32(inParts[k]), _mm256_cvtepu8_epi32(outParts[k]));
      _mm256_storeu_si256(c + k, _mm256_add_epi32(_mm256_loadu_si256(c + k), change));
    }
  }
  for (; qx <= w2 - 2; ++qx) {
    const int keepIn = (enterCls[qx] & kBackgroundFlag) ? 0 : 1;
    const int keepOut = (leaveCls[qx] & kBackgroundFlag) ? 0 : 1;
    for (int k = 0; k < 4; ++k) {
      col[4 * qx + k] += keepIn * enterRec[4 * qx + k] - keepOut * leaveRec[4 * qx + k];
    }
  }
}

}  // namespace

const WindowDirectionKernels WindowDirectionKernels::kAvx2 = {
    AddDifferenceRowAvx2, MoveDifferenceRowsAvx2, SlideWindowRowAvx2, ResolveDirectionRowAvx2,
    SlideResolveRowAvx2};

}  // namespace kiv
