// The quantization of a row four coefficients at a time with 256-bit vectors: the same division
// and comparisons as QuantizeCoefficient, so the same indices. Four coefficients that all fall in
// the zero bin (most of the finer subbands) skip the division and the store, and only add their
// zero bits to the mask; otherwise all four take the division and the truncation, sign and zero
// bin are applied without branches.
#include <immintrin.h>

#include "wsq/codec/quantize_subbands.h"

namespace kiv {

namespace {

void QuantizeRowAvx2(const double* c, int count, double q, double half, int32_t* out,
                     uint64_t* nonzero) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d largest = _mm256_set1_pd(65534.0);
  const __m256d halfV = _mm256_set1_pd(half);
  const __m256d qV = _mm256_set1_pd(q);
  int i = 0;
  uint64_t bits = 0;  // the mask of the word of 64 indices that i is in
  for (; i + 4 <= count; i += 4) {
    if (i % 64 == 0 && i > 0) {
      nonzero[i / 64 - 1] = bits;
      bits = 0;
    }
    const __m256d a = _mm256_loadu_pd(c + i);
    const __m256d m = _mm256_sub_pd(_mm256_andnot_pd(sign, a), halfV);  // |a| - Z/2
    const __m256d outside = _mm256_cmp_pd(m, zero, _CMP_GT_OQ);
    const int outsideBits = _mm256_movemask_pd(outside);
    if (outsideBits == 0) continue;
    bits |= uint64_t(outsideBits) << (i % 64);
    // m / Q held to 0 .. 65534 and truncated, plus one: floor(m / Q) + 1, at most 65535.
    __m256d t = _mm256_div_pd(m, qV);
    t = _mm256_max_pd(_mm256_min_pd(t, largest), zero);
    __m256d p = _mm256_add_pd(_mm256_round_pd(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), one);
    p = _mm256_and_pd(p, outside);                // 0 in the zero bin
    p = _mm256_or_pd(p, _mm256_and_pd(a, sign));  // the coefficient's sign
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(p));
  }
  for (; i < count; ++i) {
    if (i % 64 == 0 && i > 0) {
      nonzero[i / 64 - 1] = bits;
      bits = 0;
    }
    const int32_t p = QuantizeCoefficient(c[i], q, half);
    out[i] = p;
    bits |= uint64_t(p != 0) << (i % 64);
  }
  if (count > 0) nonzero[(count - 1) / 64] = bits;
}

}  // namespace

const QuantizeRowKernels QuantizeRowKernels::kAvx2 = {QuantizeRowAvx2};

}  // namespace kiv
