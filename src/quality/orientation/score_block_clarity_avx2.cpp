// The AVX2 kernel of the block clarity: cell sums of eight blocks of 4 x 4 cells at a time, the
// same steps as the SSE2 kernel's four.
#include <immintrin.h>

#include "quality/orientation/score_block_clarity_kernels.h"

namespace kiv {
namespace {

void FourByFourSumsAvx2(const uint8_t* strength, int w2, int cy0, int count, int* sums) {
  const uint8_t* rows = strength + static_cast<size_t>(cy0) * w2;
  const size_t w = static_cast<size_t>(w2);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i even = _mm256_set_epi32(0, -1, 0, -1, 0, -1, 0, -1);  // blocks 0, 2, 4, 6
  int bx = 0;
  for (; bx + 8 <= count; bx += 8) {
    __m256i a = zero, b = zero;
    for (int r = 0; r < 4; ++r) {
      const __m256i v = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(rows + r * w + 4 * static_cast<size_t>(bx)));
      a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_and_si256(v, even), zero));
      b = _mm256_add_epi64(b, _mm256_sad_epu8(_mm256_andnot_si256(even, v), zero));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + bx),
                        _mm256_or_si256(a, _mm256_slli_epi64(b, 32)));
  }
  FourByFourSumsPlain(strength, w2, cy0, bx, count, sums);
}

}  // namespace

const BlockClarityKernels BlockClarityKernels::kAvx2 = {FourByFourSumsAvx2};

}  // namespace kiv
