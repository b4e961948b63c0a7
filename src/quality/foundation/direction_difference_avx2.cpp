// The AVX2 kernel of the direction difference: 32 cells at a time in byte lanes, the same steps
// as the SSE2 kernel's 16.
#include <immintrin.h>

#include "quality/foundation/direction_difference_kernels.h"

namespace kiv {
namespace {

inline __m256i DifferenceThirtyTwo(__m256i x, __m256i y) {
  const __m256i d = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
  const __m256i fold = _mm256_cmpgt_epi8(d, _mm256_set1_epi8(60));
  const __m256i folded = _mm256_blendv_epi8(d, _mm256_subs_epu8(_mm256_set1_epi8(120), d), fold);
  const __m256i unflagged = _mm256_cmpgt_epi8(_mm256_or_si256(x, y), _mm256_set1_epi8(-1));
  const __m256i counted =
      _mm256_and_si256(unflagged, _mm256_cmpgt_epi8(folded, _mm256_set1_epi8(6)));
  return _mm256_and_si256(counted, folded);
}

void CellsAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), DifferenceThirtyTwo(x, y));
  }
  DirectionDifferenceCellsPlain(a, b, out, i, n);
}

}  // namespace

const DirectionDifferenceKernels DirectionDifferenceKernels::kAvx2 = {CellsAvx2};

}  // namespace kiv
