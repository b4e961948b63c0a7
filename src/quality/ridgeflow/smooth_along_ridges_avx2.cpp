// The AVX2 kernels of the smoothing along the ridges: the SSE2 pass with the spans of row pairs in
// 256-bit lanes (the same products and sums, so the same bytes).
#include <immintrin.h>

#include "quality/ridgeflow/smooth_along_ridges_sse2.h"

namespace kiv {
namespace {

// Eight pixels of each of two rows (c[0..7] and c[stride + 0..7]) as sixteen 16-bit lanes: the
// lower 128 bits hold the first row.
inline __m256i WidenTwoRows(const uint8_t* p, size_t stride) {
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(Load8(p), Load8(p + stride)));
}

inline __m256i TapSums(const uint8_t* c, size_t stride, int offset) {
  return _mm256_add_epi16(WidenTwoRows(c + offset, stride), WidenTwoRows(c - offset, stride));
}

inline __m256i DivideByTotal(__m256i s) {
  const __m256i m = _mm256_set1_epi32(int32_t(kTotalReciprocal));
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(s, m), kTotalShift);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(s, 32), m), kTotalShift);
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// The codes of cells[0..7] within the span from code start (mod 120), as eight int lanes.
inline __m256i CodesInSpan(const uint8_t* cells, int start) {
  const __m256i k = _mm256_sub_epi32(_mm256_cvtepu8_epi32(Load8(cells)), _mm256_set1_epi32(start));
  return _mm256_add_epi32(
      k, _mm256_and_si256(_mm256_srai_epi32(k, 31), _mm256_set1_epi32(kDirectionSteps)));
}

}  // namespace

// SpanMeans for two rows at once: each 128-bit half computes as SpanQuotients does, the weights
// of each pixel's cell picked from the span's row of codes.
void SpanMeansTwoRowsAvx2(const SpanKernel& span, const int* taps, const uint8_t* cells, int start,
                          const uint8_t* c, size_t stride, uint8_t* out, int columns) {
  const __m256i zero = _mm256_setzero_si256();
  // Lanes of pixels 0..3 (cells 0, 1) and 4..7 (cells 2, 3), in both rows.
  const __m256i k = CodesInSpan(cells, start);
  const __m256i pickLo = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1));
  const __m256i pickHi = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(2, 2, 3, 3, 2, 2, 3, 3));
  __m256i lo = zero, hi = zero;
  auto add = [&](__m256i a, __m256i b, int n) {
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(span.pairs[n]));
    lo = _mm256_add_epi32(
        lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), _mm256_permutevar8x32_epi32(w, pickLo)));
    hi = _mm256_add_epi32(
        hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), _mm256_permutevar8x32_epi32(w, pickHi)));
  };
  int t = 0, n = 0;
  for (; t + 1 < span.count; t += 2, ++n)
    add(TapSums(c, stride, taps[t]), TapSums(c, stride, taps[t + 1]), n);
  const __m256i centre = WidenTwoRows(c, stride);
  if (t < span.count)
    add(TapSums(c, stride, taps[t]), centre, n);
  else
    add(centre, zero, n);
  const __m256i q = _mm256_packs_epi32(DivideByTotal(lo), DivideByTotal(hi));
  const __m256i bytes = _mm256_packus_epi16(q, q);
  if (columns == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm256_extracti128_si256(bytes, 1));
    return;
  }
  const int32_t upper = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
  const int32_t lower = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
  std::memcpy(out, &upper, 4);
  std::memcpy(out + stride, &lower, 4);
}

// Sixteen pixels of each of two rows (c[0..15], c[stride + 0..15]), eight cells of one span: a
// row's pixels fill one register of sixteen 16-bit lanes, and the weights picked for the cells
// serve both rows. The unpacks work within 128-bit halves, so the lower one holds pixels 0..3 and
// the upper 8..11 (then 4..7 and 12..15); the packs put them back in order.
void SpanMeansSixteenAvx2(const SpanKernel& span, const int* taps, const uint8_t* cells, int start,
                          const uint8_t* c, size_t stride, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k = CodesInSpan(cells, start);
  const __m256i pickLo = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(0, 0, 1, 1, 4, 4, 5, 5));
  const __m256i pickHi = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(2, 2, 3, 3, 6, 6, 7, 7));
  const uint8_t* d = c + stride;
  auto widen = [](const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  auto both = [&](const uint8_t* p, int offset) {
    return _mm256_add_epi16(widen(p + offset), widen(p - offset));
  };
  __m256i lo0 = zero, hi0 = zero, lo1 = zero, hi1 = zero;
  auto add = [&](__m256i a0, __m256i b0, __m256i a1, __m256i b1, int n) {
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(span.pairs[n]));
    const __m256i wl = _mm256_permutevar8x32_epi32(w, pickLo);
    const __m256i wh = _mm256_permutevar8x32_epi32(w, pickHi);
    lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), wl));
    hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), wh));
    lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), wl));
    hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), wh));
  };
  int t = 0, n = 0;
  for (; t + 1 < span.count; t += 2, ++n)
    add(both(c, taps[t]), both(c, taps[t + 1]), both(d, taps[t]), both(d, taps[t + 1]), n);
  if (t < span.count)
    add(both(c, taps[t]), widen(c), both(d, taps[t]), widen(d), n);
  else
    add(widen(c), zero, widen(d), zero, n);
  const __m256i q0 = _mm256_packs_epi32(DivideByTotal(lo0), DivideByTotal(hi0));
  const __m256i q1 = _mm256_packs_epi32(DivideByTotal(lo1), DivideByTotal(hi1));
  // [row 0: 0..7, row 1: 0..7 | row 0: 8..15, row 1: 8..15] -> row 0, then row 1.
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(q0, q1), 0xD8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stride), _mm256_extracti128_si256(bytes, 1));
}

namespace {

void SmoothRowsAvx2(const SmoothingRows& pass) { SmoothRows<VectorOps<true>>(pass); }

}  // namespace

const RidgeSmoothingKernels RidgeSmoothingKernels::kAvx2 = {TransposePlaneSse2, SmoothRowsAvx2};

}  // namespace kiv
