// The SSE2 kernels of the foreground sums and counts: 16 pixels at a time, the selected bytes
// summed by sums of absolute differences against zero.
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

// Sixteen pixels and their eight cells at a time, from an even column.
int32_t CountConflictPixelsSse2(const uint8_t* maskRow, const uint8_t* halfRow, int begin,
                                int end) {
  int32_t count = 0;
  int x = begin;
  if (x < end && (x & 1) != 0) {
    count += (maskRow[x] == 0xFF) & (halfRow[x >> 1] > 3);
    ++x;
  }
  const __m128i foreground = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
  const __m128i three = _mm_set1_epi8(3), one = _mm_set1_epi8(1);
  __m128i acc = zero;
  for (; x + 16 <= end; x += 16) {
    const __m128i keep = _mm_cmpeq_epi8(Load16(maskRow + x), foreground);
    // A cell is at most 3 exactly when it minus 3, saturated at 0, is 0; each cell covers the
    // two pixels of its column pair.
    const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(Load8(halfRow + (x >> 1)), three), zero);
    const __m128i conflict = _mm_andnot_si128(_mm_unpacklo_epi8(low, low), keep);
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(conflict, one), zero));
  }
  count += LaneSum(acc);
  for (; x < end; ++x) count += (maskRow[x] == 0xFF) & (halfRow[x >> 1] > 3);
  return count;
}

// Two blocks per 16 pixels: each block's period spread over its 8 bytes, kept under the
// foreground and summed.
int64_t SumBlockPeriodsSse2(const uint8_t* maskRow, const uint8_t* periodRow, int blocks) {
  const __m128i foreground = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
  __m128i acc = zero;
  int bx = 0;
  for (; bx + 2 <= blocks; bx += 2) {
    const __m128i keep = _mm_cmpeq_epi8(Load16(maskRow + 8 * bx), foreground);
    __m128i periods = _mm_cvtsi32_si128(periodRow[bx] | (periodRow[bx + 1] << 8));
    periods = _mm_unpacklo_epi8(periods, periods);
    periods = _mm_unpacklo_epi16(periods, periods);
    periods = _mm_unpacklo_epi32(periods, periods);
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_and_si128(keep, periods), zero));
  }
  uint64_t lanes[2];
  std::memcpy(lanes, &acc, sizeof(lanes));
  int64_t sum = static_cast<int64_t>(lanes[0] + lanes[1]);
  for (; bx < blocks; ++bx) {
    int count = 0;
    for (int x = 8 * bx; x < 8 * bx + 8; ++x) count += maskRow[x] == 0xFF;
    sum += static_cast<int64_t>(count) * periodRow[bx];
  }
  return sum;
}

// Two blocks per 16 columns: the foreground bytes of the 8 rows counted per byte (at most 8),
// then each block's 8 bytes summed.
void CountBlocksSse2(const uint8_t* maskRows, size_t stride, int blocks, uint8_t* counts) {
  const __m128i foreground = _mm_set1_epi8(static_cast<char>(0xFF)), zero = _mm_setzero_si128();
  int bx = 0;
  for (; bx + 2 <= blocks; bx += 2) {
    const uint8_t* p = maskRows + 8 * bx;
    __m128i acc = zero;
    for (int r = 0; r < 8; ++r, p += stride)
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(Load16(p), foreground));
    const __m128i sums = _mm_sad_epu8(acc, zero);
    counts[bx] = static_cast<uint8_t>(_mm_cvtsi128_si32(sums));
    counts[bx + 1] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  if (bx < blocks) {
    const uint8_t* p = maskRows + 8 * bx;
    __m128i acc = zero;
    for (int r = 0; r < 8; ++r, p += stride)
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(Load8(p), foreground));
    // The upper half compares zeros: nothing counted there.
    counts[bx] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_sad_epu8(acc, zero)));
  }
}

}  // namespace

const ForegroundRowKernels ForegroundRowKernels::kSse2 = {
    SumForegroundGreySse2, CountDarkPixelsSse2, CountConflictPixelsSse2, SumBlockPeriodsSse2,
    CountBlocksSse2};

}  // namespace kiv
