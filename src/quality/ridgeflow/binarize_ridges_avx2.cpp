// The AVX2 kernels of the ridge binarization: the SSE2 pass with the two-row quads in 256-bit
// multiply-adds.
#include <immintrin.h>

#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/binarize_ridges_sse2.h"

namespace kiv {
namespace {

// OrientedThreshold of eight totals, as 32-bit lanes of 0 or 200.
inline __m256i ThresholdLanes256(__m256i totals, int limit, int area) {
  const __m256i negative = _mm256_srai_epi32(totals, 31);
  const __m256i bound = _mm256_add_epi32(
      _mm256_set1_epi32(limit * area), _mm256_andnot_si256(negative, _mm256_set1_epi32(area - 1)));
  return _mm256_and_si256(_mm256_cmpgt_epi32(totals, bound), _mm256_set1_epi32(kValleyPixel));
}

struct Avx2Ops {
  static void CellSectors(const uint8_t* crow, int h0, int h1, uint8_t* sectors) {
    Sse2Ops::CellSectors(crow, h0, h1, sectors);
  }

  // Sixteen pixels of each row under one filter: a row's pixels fill a register of sixteen 16-bit
  // lanes (the unpacks work within 128-bit halves, so lo holds pixels 0..3 and 8..11, hi 4..7 and
  // 12..15; the packs put them back in order).
  static void SixteenThresholds(const FilterTerms& f, const int* offsets, const uint8_t* c,
                                size_t stride, uint8_t* upper, uint8_t* lower) {
    const __m256i zero = _mm256_setzero_si256();
    const uint8_t* d = c + stride;
    auto widen = [](const uint8_t* p) {
      return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    auto offset = [&](int t) { return ptrdiff_t(offsets[t]); };
    __m256i lo0 = zero, hi0 = zero, lo1 = zero, hi1 = zero;
    auto add = [&](__m256i a0, __m256i b0, __m256i a1, __m256i b1, int t) {
      const __m256i w = _mm256_set1_epi32(f.pairs[t / 2]);
      lo0 = _mm256_add_epi32(lo0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w));
      hi0 = _mm256_add_epi32(hi0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w));
      lo1 = _mm256_add_epi32(lo1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w));
      hi1 = _mm256_add_epi32(hi1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w));
    };
    auto mirrored = [&](const uint8_t* p, ptrdiff_t o) {
      return _mm256_add_epi16(widen(p + o), widen(p - o));
    };
    // Pairs of mirrored terms, then the pair across (if any), then pairs of single terms.
    int t = 0;
    for (; t + 1 < f.mirrored; t += 2) {
      const ptrdiff_t oa = offset(t), ob = offset(t + 1);
      add(mirrored(c, oa), mirrored(c, ob), mirrored(d, oa), mirrored(d, ob), t);
    }
    auto single = [&](const uint8_t* p, int u) {
      return u < f.count ? widen(p + offset(u)) : zero;
    };
    if (t < f.mirrored) {
      const ptrdiff_t oa = offset(t);
      add(mirrored(c, oa), single(c, t + 1), mirrored(d, oa), single(d, t + 1), t);
      t += 2;
    }
    for (; t < f.count; t += 2)
      add(single(c, t), single(c, t + 1), single(d, t), single(d, t + 1), t);
    const __m256i words0 = _mm256_packs_epi32(ThresholdLanes256(lo0, f.limit, f.area),
                                              ThresholdLanes256(hi0, f.limit, f.area));
    const __m256i words1 = _mm256_packs_epi32(ThresholdLanes256(lo1, f.limit, f.area),
                                              ThresholdLanes256(hi1, f.limit, f.area));
    // [upper 0..7, lower 0..7 | upper 8..15, lower 8..15] -> upper, then lower.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words0, words1), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lower), _mm256_extracti128_si256(bytes, 1));
  }

  template <int N>
  static void Pair(const uint8_t* centre, size_t stride, const KernelSet<N>& set, int sector,
                   uint8_t* out) {
    Sse2Ops::Pair<N>(centre, stride, set, sector, out);
  }

  // The quad with 256-bit multiply-adds: for kernels up to 8 wide, the windows of
  // both pixels of a row share one register (eight 16-bit lanes each); 9 x 9 kernel rows fill a
  // register of sixteen lanes per pixel. The same products and sums, so the same results.
  template <int N>
  static void Quad(const uint8_t* centre, size_t stride, const KernelSet<N>& set, int sector,
                   uint8_t* upper, uint8_t* lower) {
    const uint8_t* p = WindowCorner<N>(centre, stride);
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero, c = zero, d = zero;
    const int16_t(*rows)[16] = set.lanes[sector];
    for (int y = 0; y <= N; ++y, p += stride) {
      if (N > 8) {
        const __m256i v = _mm256_cvtepu8_epi16(Load16(p));
        const __m256i u = _mm256_cvtepu8_epi16(Load16(p + 1));
        if (y < N) {
          const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[y]));
          a = _mm256_add_epi32(a, _mm256_madd_epi16(v, w));
          b = _mm256_add_epi32(b, _mm256_madd_epi16(u, w));
        }
        if (y > 0) {
          const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[y - 1]));
          c = _mm256_add_epi32(c, _mm256_madd_epi16(v, w));
          d = _mm256_add_epi32(d, _mm256_madd_epi16(u, w));
        }
      } else {
        // Lanes 0..7: the window of the first pixel, lanes 8..15: of the second.
        const __m128i v = Load16(p);
        const __m256i x = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(v, _mm_srli_si128(v, 1)));
        if (y < N)
          a = _mm256_add_epi32(
              a, _mm256_madd_epi16(x, _mm256_broadcastsi128_si256(_mm_load_si128(
                                          reinterpret_cast<const __m128i*>(rows[y])))));
        if (y > 0)
          c = _mm256_add_epi32(
              c, _mm256_madd_epi16(x, _mm256_broadcastsi128_si256(_mm_load_si128(
                                          reinterpret_cast<const __m128i*>(rows[y - 1])))));
      }
    }
    __m128i totals;
    if (N > 8) {
      // [a, b, c, d] per 128-bit half, then both halves added.
      const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
      totals = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    } else {
      // Low half: the first pixel (upper row, lower row), high half: the second.
      const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(a, c), zero);
      totals = _mm_unpacklo_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    }
    ThresholdFour(totals, set.sums[sector], N * N, upper, lower);
  }
};

void ThresholdRowsAvx2(const uint8_t* src, size_t stride, const uint8_t* crow, const uint8_t* prow,
                       int left, int right, bool two, uint8_t* res0, uint8_t* res1,
                       uint8_t* groups) {
  ThresholdRows<Avx2Ops>(src, stride, crow, prow, left, right, two, res0, res1, groups);
}

// The vote, sixteen pixels at a time in 16-bit lanes of 256 bits.
void VoteRowAvx2(const uint8_t* above, const uint8_t* current, const uint8_t* below, int left,
                 int right, uint8_t* out) {
  const __m256i bound = _mm256_set1_epi16(909), valley = _mm256_set1_epi16(kValleyPixel);
  auto widen = [](const uint8_t* p) { return _mm256_cvtepu8_epi16(Load16(p)); };
  int j = left;
  for (; j + 15 <= right; j += 16) {
    __m256i sum = _mm256_add_epi16(_mm256_add_epi16(widen(above + j - 1), widen(above + j)),
                                   widen(above + j + 1));
    sum = _mm256_add_epi16(
        sum, _mm256_add_epi16(_mm256_add_epi16(widen(current + j - 1), widen(current + j)),
                              widen(current + j + 1)));
    sum = _mm256_add_epi16(
        sum, _mm256_add_epi16(_mm256_add_epi16(widen(below + j - 1), widen(below + j)),
                              widen(below + j + 1)));
    // sum < 909 (at most 2295: signed lanes) -> 0, else 200.
    const __m256i words = _mm256_andnot_si256(_mm256_cmpgt_epi16(bound, sum), valley);
    const __m128i bytes =
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), bytes);
  }
  for (; j <= right; ++j) out[j] = Vote(above, current, below, j);
}

}  // namespace

const BinarizeRidgesKernels BinarizeRidgesKernels::kAvx2 = {ThresholdRowsAvx2,
                                                            OrientedThresholdFourSse2, VoteRowAvx2};

}  // namespace kiv
