// The AVX2 kernel of the directional differences: sixteen cells of a row at a time, the same steps
// as the SSE2 kernel's eight.
#include <immintrin.h>

#include <cstdint>

#include "quality/orientation/measure_directional_differences_kernels.h"

namespace kiv {
namespace {

inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i AbsoluteDifference(__m256i x, __m256i y) {
  return _mm256_or_si256(_mm256_subs_epu16(x, y), _mm256_subs_epu16(y, x));
}

// (|p - a| + |p - b|) / 2 in 16-bit lanes.
inline __m256i PairDifference(__m256i p, __m256i a, __m256i b) {
  return _mm256_srli_epi16(_mm256_add_epi16(AbsoluteDifference(p, a), AbsoluteDifference(p, b)), 1);
}

// Records of the sixteen cells hx .. hx + 15 of one row; every pixel read lies in columns
// 2hx - 1 .. 2hx + 31 of the three rows.
inline void SixteenRecords(const uint8_t* up, const uint8_t* centre, const uint8_t* down,
                           const uint8_t* cls, uint8_t* rec, int hx) {
  const int x = 2 * hx;
  // In 16-bit lanes, the load from column x - 1 holds the left neighbours in the low bytes, the
  // load from column x the centre pixels in the low bytes and the right neighbours in the high.
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i cl = Load32(centre + x - 1), cc = Load32(centre + x);
  const __m256i ul = Load32(up + x - 1), uc = Load32(up + x);
  const __m256i dl = Load32(down + x - 1), dc = Load32(down + x);
  const __m256i p = _mm256_and_si256(cc, low);
  const __m256i d0 = PairDifference(p, _mm256_and_si256(cl, low), _mm256_srli_epi16(cc, 8));
  const __m256i d1 = PairDifference(p, _mm256_and_si256(ul, low), _mm256_srli_epi16(dc, 8));
  const __m256i d2 = PairDifference(p, _mm256_and_si256(uc, low), _mm256_and_si256(dc, low));
  const __m256i d3 = PairDifference(p, _mm256_srli_epi16(uc, 8), _mm256_and_si256(dl, low));
  const __m256i d01 = _mm256_or_si256(d0, _mm256_slli_epi16(d1, 8));
  const __m256i d23 = _mm256_or_si256(d2, _mm256_slli_epi16(d3, 8));
  // Per 128-bit half the records of cells 0-3 and 8-11, then 4-7 and 12-15: in order again.
  const __m256i lo = _mm256_unpacklo_epi16(d01, d23), hi = _mm256_unpackhi_epi16(d01, d23);
  const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
  const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
  // Background cells (bit 7) keep 0 in all four bytes.
  const __m128i background = _mm_cmplt_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(cls + hx)), _mm_setzero_si128());
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(rec + 4 * hx),
                      _mm256_andnot_si256(_mm256_cvtepi8_epi32(background), first));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(rec + 4 * hx + 32),
      _mm256_andnot_si256(_mm256_cvtepi8_epi32(_mm_srli_si128(background, 8)), second));
}

void DifferenceRowAvx2(const uint8_t* up, const uint8_t* centre, const uint8_t* down,
                       const uint8_t* cls, uint8_t* rec, int from, int w2) {
  int hx = from;
  for (; hx + 16 <= w2; hx += 16) SixteenRecords(up, centre, down, cls, rec, hx);
  DirectionalDifferenceKernels::kSse2.row(up, centre, down, cls, rec, hx, w2);
}

}  // namespace

const DirectionalDifferenceKernels DirectionalDifferenceKernels::kAvx2 = {DifferenceRowAvx2};

}  // namespace kiv
