// The SSE2 kernel of the block contrast: sums of absolute differences of 8 x 8 blocks.
#include <emmintrin.h>

#include <cstring>

#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/score_block_contrast_kernels.h"

namespace kiv {
namespace {

// One 64-bit lane of a vector of sums (also on 32-bit targets).
inline long long Lane(__m128i v, int lane) {
  uint64_t lanes[2];
  std::memcpy(lanes, &v, sizeof(lanes));
  return static_cast<long long>(lanes[lane]);
}

// Two blocks per 16 bytes.
void EightWideSumsSse2(const uint8_t* work, int width, int y0, int y1, int count,
                       const long long* means, long long* sums) {
  const size_t w = static_cast<size_t>(width);
  int bx = 0;
  for (; bx + 2 <= count; bx += 2) {
    // The means of full blocks are grey values; each 8-byte half holds its block's mean.
    const __m128i lo = _mm_set1_epi8(static_cast<char>(means == nullptr ? 0 : means[bx]));
    const __m128i hi = _mm_set1_epi8(static_cast<char>(means == nullptr ? 0 : means[bx + 1]));
    const __m128i reference = _mm_unpacklo_epi64(lo, hi);
    __m128i acc = _mm_setzero_si128();
    const uint8_t* p = work + static_cast<size_t>(y0) * w + 8 * static_cast<size_t>(bx);
    for (int y = y0; y < y1; ++y, p += w) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(Load16(p), reference));
    }
    sums[bx] += Lane(acc, 0);
    sums[bx + 1] += Lane(acc, 1);
  }
  for (; bx < count; ++bx) {
    const __m128i reference = _mm_set1_epi8(static_cast<char>(means == nullptr ? 0 : means[bx]));
    __m128i acc = _mm_setzero_si128();
    const uint8_t* p = work + static_cast<size_t>(y0) * w + 8 * static_cast<size_t>(bx);
    for (int y = y0; y < y1; ++y, p += w) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(Load8(p), reference));
    }
    sums[bx] += Lane(acc, 0);
  }
}

// Strips of at most 16 columns at the end of rows of at least 16: the 16 bytes that end each row,
// the columns before the strip replaced by the mean (which adds 0) or masked out.
long long StripSumSse2(const uint8_t* work, int width, int y0, int y1, int from, int mean) {
  const int n = width - from;
  if (n <= 0 || n > 16 || width < 16) return StripSumPlain(work, width, y0, y1, from, mean);
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i strip = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(15 - n)));
  const __m128i reference = _mm_set1_epi8(static_cast<char>(mean < 0 ? 0 : mean));
  const __m128i outside = _mm_andnot_si128(strip, reference);
  __m128i acc = _mm_setzero_si128();
  const uint8_t* p = work + static_cast<size_t>(y0) * width + width - 16;
  for (int y = y0; y < y1; ++y, p += width) {
    const __m128i v = _mm_or_si128(_mm_and_si128(strip, Load16(p)), outside);
    acc = _mm_add_epi64(acc, _mm_sad_epu8(v, reference));
  }
  return Lane(acc, 0) + Lane(acc, 1);
}

}  // namespace

const BlockContrastKernels BlockContrastKernels::kSse2 = {EightWideSumsSse2, StripSumSse2};

}  // namespace kiv
