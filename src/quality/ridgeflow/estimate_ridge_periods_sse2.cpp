// The SSE2 profile kernel of the ridge period estimation: the 24 samples gathered into three
// vectors of eight 16-bit lanes, smoothed with the neighbours shifted in across the vectors
// (division by 3 as a multiply by 43691 and shift by 17, exact below 2^17), and the extremum tests
// on all positions at once, read out as bit masks.
#include <emmintrin.h>

#include "quality/ridgeflow/estimate_ridge_periods_kernels.h"
#include "quality/ridgeflow/ridge_profile_samples.h"

namespace kiv {
namespace {

// Sample k of the profile: the mean of its 8 points.
inline int Sample(const uint8_t* centre, const int* offsets, int k) {
  const int* o = offsets + k * kRidgeProfilePoints;
  const int sum = centre[o[0]] + centre[o[1]] + centre[o[2]] + centre[o[3]] + centre[o[4]] +
                  centre[o[5]] + centre[o[6]] + centre[o[7]];
  return sum >> 3;
}

// Samples first .. first + 7 as 16-bit lanes.
inline __m128i Samples(const uint8_t* centre, const int* offsets, int first) {
  return _mm_setr_epi16(
      short(Sample(centre, offsets, first)), short(Sample(centre, offsets, first + 1)),
      short(Sample(centre, offsets, first + 2)), short(Sample(centre, offsets, first + 3)),
      short(Sample(centre, offsets, first + 4)), short(Sample(centre, offsets, first + 5)),
      short(Sample(centre, offsets, first + 6)), short(Sample(centre, offsets, first + 7)));
}

// The profile's 24 lanes as a, b, c; before (after): each lane's left (right) neighbour, 0 beyond
// the ends.
struct Lanes {
  __m128i a, b, c;
};

inline Lanes Before(const Lanes& v) {
  return {_mm_slli_si128(v.a, 2), _mm_or_si128(_mm_slli_si128(v.b, 2), _mm_srli_si128(v.a, 14)),
          _mm_or_si128(_mm_slli_si128(v.c, 2), _mm_srli_si128(v.b, 14))};
}

inline Lanes After(const Lanes& v) {
  return {_mm_or_si128(_mm_srli_si128(v.a, 2), _mm_slli_si128(v.b, 14)),
          _mm_or_si128(_mm_srli_si128(v.b, 2), _mm_slli_si128(v.c, 14)), _mm_srli_si128(v.c, 2)};
}

// Three neighbours' sum divided by 3.
inline __m128i Third(__m128i sum) {
  return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(short(43691))), 1);
}

// As Third, but the end lanes' sums (their missing neighbour is 0) divided by 2.
inline __m128i Mean3(__m128i sum, __m128i ends) {
  const __m128i half = _mm_srli_epi16(sum, 1);
  return _mm_or_si128(_mm_and_si128(ends, half), _mm_andnot_si128(ends, Third(sum)));
}

// Bit i of the result: lane i of the 16-bit masks m0 (lanes 0..7), m1 (8..15), m2 (16..23).
inline uint32_t LaneBits(__m128i m0, __m128i m1, __m128i m2) {
  const uint32_t low = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(m0, m1)));
  const uint32_t high = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(m2, _mm_setzero_si128())));
  return low | (high << 16);
}

// The smoothed profile and its extremum masks from the samples p.
void Finish(const Lanes& p, RidgeProfile* out) {
  const Lanes pl = Before(p), pr = After(p);
  const __m128i firstLane = _mm_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0);
  const __m128i lastLane = _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, -1);
  const __m128i none = _mm_setzero_si128();
  const Lanes q = {Mean3(_mm_add_epi16(_mm_add_epi16(pl.a, p.a), pr.a), firstLane),
                   Third(_mm_add_epi16(_mm_add_epi16(pl.b, p.b), pr.b)),
                   Mean3(_mm_add_epi16(_mm_add_epi16(pl.c, p.c), pr.c), lastLane)};
  _mm_store_si128(reinterpret_cast<__m128i*>(out->smoothed), _mm_packus_epi16(q.a, q.b));
  _mm_store_si128(reinterpret_cast<__m128i*>(out->smoothed + 16), _mm_packus_epi16(q.c, none));

  // Lanes hold 0..255: the signed comparisons of 16-bit lanes order them as bytes.
  const Lanes u = Before(q), w = After(q);
  const __m128i most = _mm_set1_epi16(230), least = _mm_set1_epi16(20);
  // The lanes that are not minima (not maxima) of their neighbours, within the thresholds.
  auto tests = [&](__m128i v, __m128i left, __m128i right, __m128i* notLow, __m128i* notHigh) {
    const __m128i flat = _mm_and_si128(_mm_cmpeq_epi16(v, left), _mm_cmpeq_epi16(v, right));
    *notLow = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(v, left), _mm_cmpgt_epi16(v, right)),
                           _mm_or_si128(flat, _mm_cmpgt_epi16(v, most)));
    *notHigh = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(left, v), _mm_cmpgt_epi16(right, v)),
                            _mm_or_si128(flat, _mm_cmpgt_epi16(least, v)));
  };
  __m128i la, lb, lc, ha, hb, hc;
  tests(q.a, u.a, w.a, &la, &ha);
  tests(q.b, u.b, w.b, &lb, &hb);
  tests(q.c, u.c, w.c, &lc, &hc);
  // Positions 1 .. 22 only: the ends have one neighbour.
  const uint32_t inner = 0x7FFFFEu;
  out->minima = ~LaneBits(la, lb, lc) & inner;
  out->maxima = ~LaneBits(ha, hb, hc) & inner;
}

// Samples first .. first + 7 of two blocks, each offset read once for both.
inline void SamplePairs(const uint8_t* a, const uint8_t* b, const int* offsets, int first,
                        __m128i* va, __m128i* vb) {
  int sa[8], sb[8];
  SamplePairMeans(a, b, offsets, first, sa, sb);
  *va = _mm_setr_epi16(short(sa[0]), short(sa[1]), short(sa[2]), short(sa[3]), short(sa[4]),
                       short(sa[5]), short(sa[6]), short(sa[7]));
  *vb = _mm_setr_epi16(short(sb[0]), short(sb[1]), short(sb[2]), short(sb[3]), short(sb[4]),
                       short(sb[5]), short(sb[6]), short(sb[7]));
}

void MeasureRidgeProfilePairSse2(const uint8_t* a, const uint8_t* b, const int* offsets,
                                 RidgeProfile* outA, RidgeProfile* outB) {
  Lanes pa, pb;
  SamplePairs(a, b, offsets, 0, &pa.a, &pb.a);
  SamplePairs(a, b, offsets, 8, &pa.b, &pb.b);
  SamplePairs(a, b, offsets, 16, &pa.c, &pb.c);
  Finish(pa, outA);
  Finish(pb, outB);
}

}  // namespace

void MeasureRidgeProfileSse2(const uint8_t* centre, const int* offsets, RidgeProfile* out) {
  Finish({Samples(centre, offsets, 0), Samples(centre, offsets, 8), Samples(centre, offsets, 16)},
         out);
}

const RidgeProfileKernels RidgeProfileKernels::kSse2 = {MeasureRidgeProfileSse2,
                                                        MeasureRidgeProfilePairSse2};

}  // namespace kiv
