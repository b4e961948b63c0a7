// The AVX2 kernels of the foreground sums and counts: 32 pixels (four blocks) at a time, the
// selected bytes summed by sums of absolute differences against zero, the rest of a row by the
// steps of the SSE2 kernels on 16 pixels and then pixel by pixel.
#include <immintrin.h>

#include <cstring>

#include "quality/foundation/sse2_helpers.h"
#include "quality/score_quality_kernels.h"

namespace kiv {
namespace {

inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The 64-bit lanes of a vector of sums added (also on 32-bit targets).
inline uint64_t LaneSum(__m256i v) {
  uint64_t lanes[4];
  std::memcpy(lanes, &v, sizeof(lanes));
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

inline uint64_t LaneSum(__m128i v) {
  uint64_t lanes[2];
  std::memcpy(lanes, &v, sizeof(lanes));
  return lanes[0] + lanes[1];
}

int32_t SumForegroundGreyAvx2(const uint8_t* maskRow, const uint8_t* pixelRow, int width) {
  const __m256i foreground = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = zero;
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i keep = _mm256_cmpeq_epi8(Load32(maskRow + x), foreground);
    acc =
        _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_and_si256(keep, Load32(pixelRow + x)), zero));
  }
  uint64_t sum = LaneSum(acc);
  if (x + 16 <= width) {
    const __m128i keep =
        _mm_cmpeq_epi8(Load16(maskRow + x), _mm_set1_epi8(static_cast<char>(0xFF)));
    sum += LaneSum(_mm_sad_epu8(_mm_and_si128(keep, Load16(pixelRow + x)), _mm_setzero_si128()));
    x += 16;
  }
  for (; x < width; ++x) sum += maskRow[x] == 0xFF ? pixelRow[x] : 0;
  return static_cast<int32_t>(sum);
}

int32_t CountDarkPixelsAvx2(const uint8_t* maskRow, const uint8_t* pixelRow, int width,
                            uint8_t meanGrey) {
  const __m256i foreground = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mean = _mm256_set1_epi8(static_cast<char>(meanGrey));
  const __m256i one = _mm256_set1_epi8(1);
  __m256i acc = zero;
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i keep = _mm256_cmpeq_epi8(Load32(maskRow + x), foreground);
    // A pixel is below the mean exactly when the mean minus it, saturated at 0, is not 0.
    const __m256i notDark = _mm256_cmpeq_epi8(_mm256_subs_epu8(mean, Load32(pixelRow + x)), zero);
    const __m256i dark = _mm256_and_si256(_mm256_andnot_si256(notDark, keep), one);
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(dark, zero));
  }
  uint64_t count = LaneSum(acc);
  for (; x < width; ++x) count += (maskRow[x] == 0xFF) & (pixelRow[x] < meanGrey);
  return static_cast<int32_t>(count);
}

// Thirty-two pixels and their sixteen cells at a time, from an even column.
int32_t CountConflictPixelsAvx2(const uint8_t* maskRow, const uint8_t* halfRow, int begin,
                                int end) {
  uint64_t count = 0;
  int x = begin;
  if (x < end && (x & 1) != 0) {
    count += (maskRow[x] == 0xFF) & (halfRow[x >> 1] > 3);
    ++x;
  }
  const __m256i foreground = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i three = _mm256_set1_epi8(3), one = _mm256_set1_epi8(1);
  __m256i acc = zero;
  for (; x + 32 <= end; x += 32) {
    const __m256i keep = _mm256_cmpeq_epi8(Load32(maskRow + x), foreground);
    // Each cell covers the two pixels of its column pair: the cell in both bytes of a 16-bit
    // lane. A cell is at most 3 exactly when it minus 3, saturated at 0, is 0.
    const __m256i cells = _mm256_cvtepu8_epi16(Load16(halfRow + (x >> 1)));
    const __m256i pairs = _mm256_or_si256(cells, _mm256_slli_epi16(cells, 8));
    const __m256i low = _mm256_cmpeq_epi8(_mm256_subs_epu8(pairs, three), zero);
    const __m256i conflict = _mm256_andnot_si256(low, keep);
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_and_si256(conflict, one), zero));
  }
  count += LaneSum(acc);
  for (; x < end; ++x) count += (maskRow[x] == 0xFF) & (halfRow[x >> 1] > 3);
  return static_cast<int32_t>(count);
}

// Four blocks per 32 pixels: each block's period spread over its 8 bytes, kept under the
// foreground and summed.
int64_t SumBlockPeriodsAvx2(const uint8_t* maskRow, const uint8_t* periodRow, int blocks) {
  const __m256i foreground = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i zero = _mm256_setzero_si256();
  const uint64_t spread = 0x0101010101010101ULL;
  __m256i acc = zero;
  int bx = 0;
  for (; bx + 4 <= blocks; bx += 4) {
    const __m256i keep = _mm256_cmpeq_epi8(Load32(maskRow + 8 * bx), foreground);
    const __m256i periods = _mm256_set_epi64x(static_cast<long long>(periodRow[bx + 3] * spread),
                                              static_cast<long long>(periodRow[bx + 2] * spread),
                                              static_cast<long long>(periodRow[bx + 1] * spread),
                                              static_cast<long long>(periodRow[bx] * spread));
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_and_si256(keep, periods), zero));
  }
  int64_t sum = static_cast<int64_t>(LaneSum(acc));
  for (; bx < blocks; ++bx) {
    int count = 0;
    for (int x = 8 * bx; x < 8 * bx + 8; ++x) count += maskRow[x] == 0xFF;
    sum += static_cast<int64_t>(count) * periodRow[bx];
  }
  return sum;
}

// Four blocks per 32 columns: the foreground bytes of the 8 rows counted per byte (at most 8),
// then each block's 8 bytes summed; the last blocks as the SSE2 kernel counts them.
void CountBlocksAvx2(const uint8_t* maskRows, size_t stride, int blocks, uint8_t* counts) {
  const __m256i foreground = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i zero = _mm256_setzero_si256();
  int bx = 0;
  for (; bx + 4 <= blocks; bx += 4) {
    const uint8_t* p = maskRows + 8 * bx;
    __m256i acc = zero;
    for (int r = 0; r < 8; ++r, p += stride)
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(Load32(p), foreground));
    uint64_t sums[4];
    const __m256i s = _mm256_sad_epu8(acc, zero);
    std::memcpy(sums, &s, sizeof(sums));
    for (int i = 0; i < 4; ++i) counts[bx + i] = static_cast<uint8_t>(sums[i]);
  }
  const __m128i narrow = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; bx < blocks; ++bx) {
    const uint8_t* p = maskRows + 8 * bx;
    __m128i acc = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r, p += stride)
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(Load8(p), narrow));
    // The upper half compares zeros: nothing counted there.
    counts[bx] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_sad_epu8(acc, _mm_setzero_si128())));
  }
}

}  // namespace

const ForegroundRowKernels ForegroundRowKernels::kAvx2 = {
    SumForegroundGreyAvx2, CountDarkPixelsAvx2, CountConflictPixelsAvx2, SumBlockPeriodsAvx2,
    CountBlocksAvx2};

}  // namespace kiv
