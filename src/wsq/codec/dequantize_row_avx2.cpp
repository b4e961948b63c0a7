// Dequantization four indices at a time with 256-bit vectors: the same products and sums as
// DequantizeIndex, with the signs of C and Z/2 chosen by masks; 16-bit indices are widened first.
#include <immintrin.h>

#include "wsq/codec/dequantize_row.h"

namespace kiv {

namespace {

// Four indices, widened to 32 bits, dequantized into out.
void DequantizeFour(__m128i p, __m256d centreV, __m256d qV, __m256d halfV, double* out) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d negative =
      _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmplt_epi32(p, _mm_setzero_si128())));
  const __m256d zero =
      _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(p, _mm_setzero_si128())));
  const __m256d flip = _mm256_and_pd(negative, sign);
  const __m256d c = _mm256_xor_pd(centreV, flip);
  const __m256d h = _mm256_xor_pd(halfV, flip);
  const __m256d v = _mm256_cvtepi32_pd(p);
  const __m256d a = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v, c), qV), h);
  _mm256_storeu_pd(out, _mm256_andnot_pd(zero, a));
}

void DequantizeRowAvx2(const int32_t* indices, int count, double centre, double q, double half,
                       double* out) {
  const __m256d qV = _mm256_set1_pd(q);
  const __m256d centreV = _mm256_set1_pd(centre);
  const __m256d halfV = _mm256_set1_pd(half);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
    DequantizeFour(p, centreV, qV, halfV, out + i);
  }
  for (; i < count; ++i) out[i] = DequantizeIndex(indices[i], centre, q, half);
}

void DequantizeNarrowRowAvx2(const int16_t* indices, int count, double centre, double q,
                             double half, double* out) {
  const __m256d qV = _mm256_set1_pd(q);
  const __m256d centreV = _mm256_set1_pd(centre);
  const __m256d halfV = _mm256_set1_pd(half);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i p =
        _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)));
    DequantizeFour(p, centreV, qV, halfV, out + i);
  }
  for (; i < count; ++i) out[i] = DequantizeIndex(indices[i], centre, q, half);
}

}  // namespace

const DequantizeRowKernels DequantizeRowKernels::kAvx2 = {DequantizeRowAvx2,
                                                          DequantizeNarrowRowAvx2};

}  // namespace kiv
