// The AVX2 kernels of the smoothing along the ridges: the SSE2 pass with the eight-pixel runs of
// row pairs in 256-bit lanes (the same products and sums, so the same bytes).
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

}  // namespace

// RunMeans for the same eight columns of two rows at once (each 128-bit half computes as
// RunQuotients does).
void RunMeansTwoRowsAvx2(const RunKernel& k, const uint8_t* c, size_t stride, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = zero, hi = zero;
  int t = 0, n = 0;
  for (; t + 1 < k.count; t += 2, ++n) {
    const __m256i a = TapSums(c, stride, k.taps[t]), b = TapSums(c, stride, k.taps[t + 1]);
    const __m256i w = _mm256_set1_epi32(k.pairs[n]);
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
  }
  const __m256i centre = WidenTwoRows(c, stride);
  const __m256i a = t < k.count ? TapSums(c, stride, k.taps[t]) : centre,
                b = t < k.count ? centre : zero;
  const __m256i w = _mm256_set1_epi32(k.pairs[n]);
  lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
  hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
  // Per half: pixels 0..3 in lo, 4..7 in hi, so the packs keep them in order.
  const __m256i q = _mm256_packs_epi32(DivideByTotal(lo), DivideByTotal(hi));
  const __m256i bytes = _mm256_packus_epi16(q, q);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm256_extracti128_si256(bytes, 1));
}

// SpanMeans for two rows at once: each 128-bit half computes as SpanQuotients does, the weights
// of each pixel's cell picked from the span's row of codes.
void SpanMeansTwoRowsAvx2(const SpanKernel& span, const int* taps, const int* k, const uint8_t* c,
                          size_t stride, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  // Lanes of pixels 0..3 (cells 0, 1) and 4..7 (cells 2, 3), in both rows.
  const __m256i pickLo = _mm256_setr_epi32(k[0], k[0], k[1], k[1], k[0], k[0], k[1], k[1]);
  const __m256i pickHi = _mm256_setr_epi32(k[2], k[2], k[3], k[3], k[2], k[2], k[3], k[3]);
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
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm256_extracti128_si256(bytes, 1));
}

namespace {

void SmoothRowsAvx2(const SmoothingRows& pass) { SmoothRows<VectorOps<true>>(pass); }

}  // namespace

const RidgeSmoothingKernels RidgeSmoothingKernels::kAvx2 = {TransposePlaneSse2, SmoothRowsAvx2};

}  // namespace kiv
