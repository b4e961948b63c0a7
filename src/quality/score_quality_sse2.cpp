// The SSE2 kernels of the foreground sums: 16 pixels at a time, the selected bytes summed by
// sums of absolute differences against zero.
#include <emmintrin.h>

#include <cstring>

#include "quality/foundation/sse2_helpers.h"
#include "quality/score_quality_kernels.h"

namespace kiv {
namespace {

// The two 64-bit lanes of a vector of sums added (also on 32-bit targets).
inline int32_t LaneSum(__m128i v) {
  uint64_t lanes[2];
  std::memcpy(lanes, &v, sizeof(lanes));
  return static_cast<int32_t>(lanes[0] + lanes[1]);
}

int32_t SumForegroundGreySse2(const uint8_t* maskRow, const uint8_t* pixelRow, int width) {
  const __m128i foreground = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
  __m128i acc = zero;
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i keep = _mm_cmpeq_epi8(Load16(maskRow + x), foreground);
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(keep, Load16(pixelRow + x)), zero));
  }
  int32_t sum = LaneSum(acc);
  for (; x < width; ++x) sum += maskRow[x] == 0xFF ? pixelRow[x] : 0;
  return sum;
}

int32_t CountDarkPixelsSse2(const uint8_t* maskRow, const uint8_t* pixelRow, int width,
                            uint8_t meanGrey) {
  const __m128i foreground = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
  const __m128i mean = _mm_set1_epi8(static_cast<char>(meanGrey)), one = _mm_set1_epi8(1);
  __m128i acc = zero;
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i keep = _mm_cmpeq_epi8(Load16(maskRow + x), foreground);
    // A pixel is below the mean exactly when the mean minus it, saturated at 0, is not 0.
    const __m128i notDark = _mm_cmpeq_epi8(_mm_subs_epu8(mean, Load16(pixelRow + x)), zero);
    const __m128i dark = _mm_and_si128(_mm_andnot_si128(notDark, keep), one);
    acc = _mm_add_epi64(acc, _mm_sad_epu8(dark, zero));
  }
  int32_t count = LaneSum(acc);
  for (; x < width; ++x) count += (maskRow[x] == 0xFF) & (pixelRow[x] < meanGrey);
  return count;
}

}  // namespace

const ForegroundRowKernels ForegroundRowKernels::kSse2 = {SumForegroundGreySse2,
                                                          CountDarkPixelsSse2};

}  // namespace kiv
