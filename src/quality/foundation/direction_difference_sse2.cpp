// The SSE2 kernel of the direction difference: 16 cells at a time in byte lanes.
#include <emmintrin.h>

#include "quality/foundation/direction_difference_kernels.h"
#include "quality/foundation/sse2_helpers.h"

namespace kiv {
namespace {

// Where neither code is flagged both are below 128: their difference d is below 128 as well,
// 120 - d (saturated at 0 when d is beyond 120) is what a fold above 60 gives, and the signed
// byte comparisons serve. Flagged cells come out 0 whatever d was.
inline __m128i DifferenceSixteen(__m128i x, __m128i y) {
  const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
  const __m128i fold = _mm_cmpgt_epi8(d, _mm_set1_epi8(60));
  const __m128i folded = Select(fold, _mm_subs_epu8(_mm_set1_epi8(120), d), d);
  const __m128i unflagged = _mm_cmpgt_epi8(_mm_or_si128(x, y), _mm_set1_epi8(-1));
  const __m128i counted = _mm_and_si128(unflagged, _mm_cmpgt_epi8(folded, _mm_set1_epi8(6)));
  return _mm_and_si128(counted, folded);
}

void CellsSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     DifferenceSixteen(Load16(a + i), Load16(b + i)));
  }
  DirectionDifferenceCellsPlain(a, b, out, i, n);
}

}  // namespace

const DirectionDifferenceKernels DirectionDifferenceKernels::kSse2 = {CellsSse2};

}  // namespace kiv
