// The SSE2 row kernels of the singular point search, sixteen blocks at a time. The direction
// variation sums the folded differences (min(d, 120 - d) of the byte distance d) in 16-bit lanes
// and divides by the neighbour count with the reciprocals of the plain kernel, chosen per lane.
// The Poincare steps are byte differences folded into (-60, 60); their sum wraps in a byte, which
// still tells a zero index from the others (the sums are multiples of 120 within +-600, whose
// bytes differ), and the few blocks with another index get it from the plain evaluation.
#include <emmintrin.h>

#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/find_singular_points_kernels.h"

namespace kiv {
namespace {

// 0xFF in the bytes of v that are codes (below 120).
inline __m128i Codes(__m128i v) {
  return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(kDirectionSteps - 1)), v);
}

// (sum x kVariationReciprocals[n]) >> 16 in 16-bit lanes (n 0 .. 8, sum at most 480).
inline __m128i DivideByCount(__m128i sum, __m128i n) {
  __m128i q = _mm_and_si128(_mm_cmpeq_epi16(n, _mm_set1_epi16(1)), sum);
  for (int k = 2; k <= 8; ++k) {
    const __m128i lanes = _mm_cmpeq_epi16(n, _mm_set1_epi16(short(k)));
    const __m128i r = _mm_mulhi_epu16(sum, _mm_set1_epi16(short(kVariationReciprocals[k])));
    q = _mm_or_si128(q, _mm_and_si128(lanes, r));
  }
  return q;
}

void VariationRowSse2(const uint8_t* up, const uint8_t* row, const uint8_t* down, int begin,
                      int end, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), span = _mm_set1_epi8(kDirectionSteps);
  // Sixteen blocks at a time; the last sixteen of a row of 16 or more overlap the ones before
  // (each block's value depends on the planes alone), a shorter row block by block.
  auto sixteen = [&](int x) {
    const __m128i c = Load16(row + x);
    const __m128i around[8] = {Load16(up + x - 1),  Load16(up + x),      Load16(up + x + 1),
                               Load16(row + x - 1), Load16(row + x + 1), Load16(down + x - 1),
                               Load16(down + x),    Load16(down + x + 1)};
    __m128i low = zero, high = zero, n = zero;
    for (const __m128i& v : around) {
      const __m128i valid = Codes(v);
      const __m128i d = _mm_or_si128(_mm_subs_epu8(c, v), _mm_subs_epu8(v, c));
      // Both codes: d <= 119, so 120 - d does not wrap.
      const __m128i folded = _mm_and_si128(_mm_min_epu8(d, _mm_sub_epi8(span, d)), valid);
      low = _mm_add_epi16(low, _mm_unpacklo_epi8(folded, zero));
      high = _mm_add_epi16(high, _mm_unpackhi_epi8(folded, zero));
      n = _mm_sub_epi8(n, valid);
    }
    const __m128i meanLow = DivideByCount(low, _mm_unpacklo_epi8(n, zero));
    const __m128i meanHigh = DivideByCount(high, _mm_unpackhi_epi8(n, zero));
    const __m128i mean = _mm_and_si128(_mm_packus_epi16(meanLow, meanHigh), Codes(c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mean);
  };
  if (end - begin < 16) {
    for (int x = begin; x < end; ++x) out[x] = BlockVariation(up, row, down, x);
    return;
  }
  for (int x = begin; x < end; x += 16) sixteen(x + 16 <= end ? x : end - 16);
}

// The folded step from a to b, added to *sum; *ties marks the steps of 60 either way.
inline void Step(__m128i a, __m128i b, __m128i* sum, __m128i* ties) {
  const __m128i d = _mm_sub_epi8(b, a);
  const __m128i above = _mm_cmpgt_epi8(d, _mm_set1_epi8(60));
  const __m128i below = _mm_cmpgt_epi8(_mm_set1_epi8(-60), d);
  const __m128i folded =
      _mm_add_epi8(d, _mm_or_si128(_mm_and_si128(above, _mm_set1_epi8(-kDirectionSteps)),
                                   _mm_and_si128(below, _mm_set1_epi8(kDirectionSteps))));
  *ties = _mm_or_si128(*ties, _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8(60)),
                                           _mm_cmpeq_epi8(folded, _mm_set1_epi8(-60))));
  *sum = _mm_add_epi8(*sum, folded);
}

// 0xFF in the lanes where the ring's steps give a non-zero index.
inline __m128i Turning(const __m128i* ring, int n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero, ties = zero;
  Step(ring[n - 1], ring[0], &sum, &ties);
  for (int i = 1; i < n; ++i) Step(ring[i - 1], ring[i], &sum, &ties);
  return _mm_andnot_si128(_mm_or_si128(ties, _mm_cmpeq_epi8(sum, zero)), _mm_set1_epi8(-1));
}

void RingIndicesSse2(const uint8_t* const* rows, int begin, int end, int8_t* index) {
  // As the variation: the last sixteen blocks of a row overlap the ones before.
  auto sixteen = [&](int x) {
    const uint8_t* r0 = rows[0] + x;
    const uint8_t* r1 = rows[1] + x;
    const uint8_t* r2 = rows[2] + x;
    const uint8_t* r3 = rows[3] + x;
    const uint8_t* r4 = rows[4] + x;
    const __m128i ring12[12] = {Load16(r0 - 1), Load16(r0),     Load16(r0 + 1), Load16(r1 + 2),
                                Load16(r2 + 2), Load16(r3 + 2), Load16(r4 + 1), Load16(r4),
                                Load16(r4 - 1), Load16(r3 - 2), Load16(r2 - 2), Load16(r1 - 2)};
    const __m128i ring8[8] = {Load16(r1 - 1), Load16(r1), Load16(r1 + 1), Load16(r2 + 1),
                              Load16(r3 + 1), Load16(r3), Load16(r3 - 1), Load16(r2 - 1)};
    __m128i codes = Codes(Load16(r2));
    for (const __m128i& v : ring12) codes = _mm_and_si128(codes, Codes(v));
    for (const __m128i& v : ring8) codes = _mm_and_si128(codes, Codes(v));
    const __m128i turning =
        _mm_and_si128(codes, _mm_or_si128(Turning(ring12, 12), Turning(ring8, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index + (x - begin)), _mm_setzero_si128());
    for (unsigned m = unsigned(_mm_movemask_epi8(turning)); m != 0; m &= m - 1) {
      int i = 0;
      while (((m >> i) & 1u) == 0) ++i;
      index[x - begin + i] = int8_t(BlockRingIndex(rows, x + i));
    }
  };
  if (end - begin < 16) {
    for (int x = begin; x < end; ++x) index[x - begin] = int8_t(BlockRingIndex(rows, x));
    return;
  }
  for (int x = begin; x < end; x += 16) sixteen(x + 16 <= end ? x : end - 16);
}

}  // namespace

const SingularScanKernels SingularScanKernels::kSse2 = {VariationRowSse2, RingIndicesSse2};

}  // namespace kiv
