// The quantization of a row with 256-bit vectors, a mask word of 64 coefficients at a time: the
// same division and comparisons as QuantizeCoefficient, so the same indices. The word's mask is
// found first, four coefficients at a time without branches; then only the groups of four with
// a coefficient outside the zero bin (few in the finer subbands) take the division, the
// truncation, sign and zero bin, and are stored.
#include <immintrin.h>

#include "wsq/codec/lowest_set_bit.h"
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
  for (int w0 = 0; w0 < count; w0 += 64) {  // a mask word at a time
    const int n = count - w0 < 64 ? count - w0 : 64;
    const int groups = n / 4;
    const double* cw = c + w0;
    uint64_t bits = 0;
    for (int g = 0; g < groups; ++g) {
      const __m256d a = _mm256_loadu_pd(cw + 4 * g);
      const __m256d m = _mm256_sub_pd(_mm256_andnot_pd(sign, a), halfV);  // |a| - Z/2
      bits |= uint64_t(_mm256_movemask_pd(_mm256_cmp_pd(m, zero, _CMP_GT_OQ))) << (4 * g);
    }
    // Only the groups with an index outside the zero bin are divided and stored.
    for (uint64_t todo = bits; todo != 0;) {
      const int g = LowestSetBit(todo) / 4;
      todo &= ~(uint64_t(0xF) << (4 * g));
      const __m256d a = _mm256_loadu_pd(cw + 4 * g);
      const __m256d m = _mm256_sub_pd(_mm256_andnot_pd(sign, a), halfV);
      const __m256d outside = _mm256_cmp_pd(m, zero, _CMP_GT_OQ);
      // m / Q held to 0 .. 65534 and truncated, plus one: floor(m / Q) + 1, at most 65535.
      __m256d t = _mm256_div_pd(m, qV);
      t = _mm256_max_pd(_mm256_min_pd(t, largest), zero);
      __m256d p = _mm256_add_pd(_mm256_round_pd(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), one);
      p = _mm256_and_pd(p, outside);                // 0 in the zero bin
      p = _mm256_or_pd(p, _mm256_and_pd(a, sign));  // the coefficient's sign
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w0 + 4 * g), _mm256_cvttpd_epi32(p));
    }
    for (int i = 4 * groups; i < n; ++i) {  // the row's last few
      const int32_t p = QuantizeCoefficient(cw[i], q, half);
      out[w0 + i] = p;
      bits |= uint64_t(p != 0) << i;
    }
    nonzero[w0 / 64] = bits;
  }
}

}  // namespace

const QuantizeRowKernels QuantizeRowKernels::kAvx2 = {QuantizeRowAvx2};

}  // namespace kiv
