// The SSE2 kernels of the ridge binarization: kernel rows weighted with multiply-adds of 16-bit
// lanes, two pixels (or two rows of two) per pass.
#include <initializer_list>

#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/binarize_ridges_sse2.h"

namespace kiv {

namespace {

void ThresholdRowsSse2(const uint8_t* src, size_t stride, const uint8_t* crow, const uint8_t* prow,
                       int left, int right, bool two, uint8_t* res0, uint8_t* res1,
                       uint8_t* groups) {
  ThresholdRows<Sse2Ops>(src, stride, crow, prow, left, right, two, res0, res1, groups);
}

}  // namespace

void OrientedThresholdFourSse2(const int* totals, int limit, int area, uint8_t* results) {
  ThresholdFour(Load16(totals), limit, area, results, results + 2);
}

// Sixteen pixels at a time: the nine neighbours of each added in 16-bit lanes.
void VoteRowSse2(const uint8_t* above, const uint8_t* current, const uint8_t* below, int left,
                 int right, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), bound = _mm_set1_epi16(909),
                valley = _mm_set1_epi16(kValleyPixel);
  int j = left;
  for (; j + 15 <= right; j += 16) {
    __m128i lo = zero, hi = zero;
    for (const uint8_t* row : {above, current, below})
      for (int dx = -1; dx <= 1; ++dx) {
        const __m128i v = Load16(row + j + dx);
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
      }
    lo = _mm_andnot_si128(_mm_cmplt_epi16(lo, bound), valley);
    hi = _mm_andnot_si128(_mm_cmplt_epi16(hi, bound), valley);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(lo, hi));
  }
  for (; j <= right; ++j) out[j] = Vote(above, current, below, j);
}

const BinarizeRidgesKernels BinarizeRidgesKernels::kSse2 = {ThresholdRowsSse2,
                                                            OrientedThresholdFourSse2, VoteRowSse2};

}  // namespace kiv
