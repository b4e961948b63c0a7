// The AVX2 profile kernel of the ridge period estimation for two blocks of one sector: their
// samples gathered with each offset read once, then the two profiles side by side, one in each
// 128-bit half, through the steps of the SSE2 kernel (each AVX2 step works on the halves apart,
// as the SSE2 step on one vector). A single block takes the SSE2 kernel.
#include <immintrin.h>

#include "quality/ridgeflow/estimate_ridge_periods_kernels.h"
#include "quality/ridgeflow/ridge_profile_samples.h"

namespace kiv {
namespace {

// Samples first .. first + 7 of block a (low half) and of block b (high half) as 16-bit lanes.
inline __m256i SamplePairs(const uint8_t* a, const uint8_t* b, const int* offsets, int first) {
  int sa[8], sb[8];
  SamplePairMeans(a, b, offsets, first, sa, sb);
  return _mm256_setr_epi16(short(sa[0]), short(sa[1]), short(sa[2]), short(sa[3]), short(sa[4]),
                           short(sa[5]), short(sa[6]), short(sa[7]), short(sb[0]), short(sb[1]),
                           short(sb[2]), short(sb[3]), short(sb[4]), short(sb[5]), short(sb[6]),
                           short(sb[7]));
}

// Each half's 24 lanes as a, b, c; before (after): each lane's left (right) neighbour in its
// profile, 0 beyond the ends.
struct Lanes {
  __m256i a, b, c;
};

inline Lanes Before(const Lanes& v) {
  return {_mm256_slli_si256(v.a, 2),
          _mm256_or_si256(_mm256_slli_si256(v.b, 2), _mm256_srli_si256(v.a, 14)),
          _mm256_or_si256(_mm256_slli_si256(v.c, 2), _mm256_srli_si256(v.b, 14))};
}

inline Lanes After(const Lanes& v) {
  return {_mm256_or_si256(_mm256_srli_si256(v.a, 2), _mm256_slli_si256(v.b, 14)),
          _mm256_or_si256(_mm256_srli_si256(v.b, 2), _mm256_slli_si256(v.c, 14)),
          _mm256_srli_si256(v.c, 2)};
}

// Three neighbours' sum divided by 3 (exact below 2^17).
inline __m256i Third(__m256i sum) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(short(43691))), 1);
}

// As Third, but the end lanes' sums (their missing neighbour is 0) divided by 2.
inline __m256i Mean3(__m256i sum, __m256i ends) {
  const __m256i half = _mm256_srli_epi16(sum, 1);
  return _mm256_or_si256(_mm256_and_si256(ends, half), _mm256_andnot_si256(ends, Third(sum)));
}

void MeasureRidgeProfilePairAvx2(const uint8_t* a, const uint8_t* b, const int* offsets,
                                 RidgeProfile* outA, RidgeProfile* outB) {
  const Lanes p = {SamplePairs(a, b, offsets, 0), SamplePairs(a, b, offsets, 8),
                   SamplePairs(a, b, offsets, 16)};
  const Lanes pl = Before(p), pr = After(p);
  const __m256i firstLane = _mm256_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0);
  const __m256i lastLane = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -1);
  const __m256i none = _mm256_setzero_si256();
  const Lanes q = {Mean3(_mm256_add_epi16(_mm256_add_epi16(pl.a, p.a), pr.a), firstLane),
                   Third(_mm256_add_epi16(_mm256_add_epi16(pl.b, p.b), pr.b)),
                   Mean3(_mm256_add_epi16(_mm256_add_epi16(pl.c, p.c), pr.c), lastLane)};
  // Bytes 0..15 of each profile, then 16..23 (and 8 zeros), one profile per half.
  const __m256i head = _mm256_packus_epi16(q.a, q.b);
  const __m256i tail = _mm256_packus_epi16(q.c, none);
  _mm_store_si128(reinterpret_cast<__m128i*>(outA->smoothed), _mm256_castsi256_si128(head));
  _mm_store_si128(reinterpret_cast<__m128i*>(outB->smoothed), _mm256_extracti128_si256(head, 1));
  _mm_store_si128(reinterpret_cast<__m128i*>(outA->smoothed + 16), _mm256_castsi256_si128(tail));
  _mm_store_si128(reinterpret_cast<__m128i*>(outB->smoothed + 16),
                  _mm256_extracti128_si256(tail, 1));

  // Lanes hold 0..255: the signed comparisons of 16-bit lanes order them as bytes.
  const Lanes u = Before(q), w = After(q);
  const __m256i most = _mm256_set1_epi16(230), least = _mm256_set1_epi16(20);
  // The lanes that are not minima (not maxima) of their neighbours, within the thresholds.
  auto tests = [&](__m256i v, __m256i left, __m256i right, __m256i* notLow, __m256i* notHigh) {
    const __m256i flat =
        _mm256_and_si256(_mm256_cmpeq_epi16(v, left), _mm256_cmpeq_epi16(v, right));
    *notLow =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(v, left), _mm256_cmpgt_epi16(v, right)),
                        _mm256_or_si256(flat, _mm256_cmpgt_epi16(v, most)));
    *notHigh =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(left, v), _mm256_cmpgt_epi16(right, v)),
                        _mm256_or_si256(flat, _mm256_cmpgt_epi16(least, v)));
  };
  __m256i la, lb, lc, ha, hb, hc;
  tests(q.a, u.a, w.a, &la, &ha);
  tests(q.b, u.b, w.b, &lb, &hb);
  tests(q.c, u.c, w.c, &lc, &hc);
  // Per half: bits 0..15 from lanes of a and b, bits 16..23 from c; positions 1 .. 22 only.
  auto bits = [](__m256i m0, __m256i m1, __m256i m2, uint32_t* first, uint32_t* second) {
    const uint32_t head = uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(m0, m1)));
    const uint32_t tail =
        uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(m2, _mm256_setzero_si256())));
    *first = (head & 0xFFFFu) | ((tail & 0xFFu) << 16);
    *second = (head >> 16) | (((tail >> 16) & 0xFFu) << 16);
  };
  const uint32_t inner = 0x7FFFFEu;
  uint32_t lowA, lowB, highA, highB;
  bits(la, lb, lc, &lowA, &lowB);
  bits(ha, hb, hc, &highA, &highB);
  outA->minima = ~lowA & inner;
  outB->minima = ~lowB & inner;
  outA->maxima = ~highA & inner;
  outB->maxima = ~highB & inner;
}

}  // namespace

const RidgeProfileKernels RidgeProfileKernels::kAvx2 = {MeasureRidgeProfileSse2,
                                                        MeasureRidgeProfilePairAvx2};

}  // namespace kiv
