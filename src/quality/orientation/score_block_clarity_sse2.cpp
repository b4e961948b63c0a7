// The SSE2 kernel of the block clarity: cell sums of four blocks of 4 x 4 cells at a time, each row
// of 16 cells summed by two byte sums of absolute differences (the blocks 0 and 2, and 1 and 3).
#include <emmintrin.h>

#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/score_block_clarity_kernels.h"

namespace kiv {
namespace {

void FourByFourSumsSse2(const uint8_t* strength, int w2, int cy0, int count, int* sums) {
  const uint8_t* rows = strength + static_cast<size_t>(cy0) * w2;
  const size_t w = static_cast<size_t>(w2);
  const __m128i zero = _mm_setzero_si128();
  const __m128i even = _mm_set_epi32(0, -1, 0, -1);  // the cells of blocks 0 and 2
  int bx = 0;
  for (; bx + 4 <= count; bx += 4) {
    __m128i a = zero, b = zero;
    for (int r = 0; r < 4; ++r) {
      const __m128i v = Load16(rows + r * w + 4 * static_cast<size_t>(bx));
      a = _mm_add_epi64(a, _mm_sad_epu8(_mm_and_si128(v, even), zero));
      b = _mm_add_epi64(b, _mm_sad_epu8(_mm_andnot_si128(even, v), zero));
    }
    // The sums (below 2^16) of blocks 0, 1, 2, 3 in the four lanes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + bx), _mm_or_si128(a, _mm_slli_epi64(b, 32)));
  }
  FourByFourSumsPlain(strength, w2, cy0, bx, count, sums);
}

}  // namespace

const BlockClarityKernels BlockClarityKernels::kSse2 = {FourByFourSumsSse2};

}  // namespace kiv
