// The SSE2 kernel of the directional differences: eight cells of a row at a time.
#include <emmintrin.h>

#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/measure_directional_differences_kernels.h"

namespace kiv {
namespace {

inline __m128i AbsoluteDifference(__m128i x, __m128i y) {
  return _mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x));
}

// (|p - a| + |p - b|) / 2 in 16-bit lanes.
inline __m128i PairDifference(__m128i p, __m128i a, __m128i b) {
  return _mm_srli_epi16(_mm_add_epi16(AbsoluteDifference(p, a), AbsoluteDifference(p, b)), 1);
}

// Records of the eight cells hx .. hx + 7 of one row; every pixel read lies in columns
// 2hx - 1 .. 2hx + 15 of the three rows.
inline void EightRecords(const uint8_t* up, const uint8_t* centre, const uint8_t* down,
                         const uint8_t* cls, uint8_t* rec, int hx) {
  const int x = 2 * hx;
  // In 16-bit lanes, the load from column x - 1 holds the left neighbours in the low bytes, the
  // load from column x the centre pixels in the low bytes and the right neighbours in the high.
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i cl = Load16(centre + x - 1), cc = Load16(centre + x);
  const __m128i ul = Load16(up + x - 1), uc = Load16(up + x);
  const __m128i dl = Load16(down + x - 1), dc = Load16(down + x);
  const __m128i p = _mm_and_si128(cc, low);
  const __m128i d0 = PairDifference(p, _mm_and_si128(cl, low), _mm_srli_epi16(cc, 8));
  const __m128i d1 = PairDifference(p, _mm_and_si128(ul, low), _mm_srli_epi16(dc, 8));
  const __m128i d2 = PairDifference(p, _mm_and_si128(uc, low), _mm_and_si128(dc, low));
  const __m128i d3 = PairDifference(p, _mm_srli_epi16(uc, 8), _mm_and_si128(dl, low));
  const __m128i d01 = _mm_or_si128(d0, _mm_slli_epi16(d1, 8));
  const __m128i d23 = _mm_or_si128(d2, _mm_slli_epi16(d3, 8));
  // Background cells (bit 7) keep 0 in all four bytes.
  __m128i background = _mm_cmplt_epi8(Load8(cls + hx), _mm_setzero_si128());
  background = _mm_unpacklo_epi8(background, background);
  const __m128i first =
      _mm_andnot_si128(_mm_unpacklo_epi16(background, background), _mm_unpacklo_epi16(d01, d23));
  const __m128i second =
      _mm_andnot_si128(_mm_unpackhi_epi16(background, background), _mm_unpackhi_epi16(d01, d23));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + 4 * hx), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + 4 * hx + 16), second);
}

void DifferenceRowSse2(const uint8_t* up, const uint8_t* centre, const uint8_t* down,
                       const uint8_t* cls, uint8_t* rec, int from, int w2) {
  int hx = from;
  for (; hx + 8 <= w2; hx += 8) EightRecords(up, centre, down, cls, rec, hx);
  DirectionalDifferenceKernels::kPlain.row(up, centre, down, cls, rec, hx, w2);
}

}  // namespace

const DirectionalDifferenceKernels DirectionalDifferenceKernels::kSse2 = {DifferenceRowSse2};

}  // namespace kiv
