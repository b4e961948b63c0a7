// The SSE2 operations of the ridge binarization (internal to binarize_ridges_sse2.cpp and
// _avx2.cpp, which compile them with their own flags).
#pragma once

#include <emmintrin.h>

#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/binarize_ridges_kernels.h"

namespace kiv {
namespace {

// OrientedThreshold of the four totals (upper[0], upper[1], lower[0], lower[1]) at once.
inline void ThresholdFour(__m128i totals, int limit, int area, uint8_t* upper, uint8_t* lower) {
  const __m128i negative = _mm_srai_epi32(totals, 31);
  const __m128i bound = _mm_add_epi32(_mm_set1_epi32(limit * area),
                                      _mm_andnot_si128(negative, _mm_set1_epi32(area - 1)));
  const __m128i results =
      _mm_and_si128(_mm_cmpgt_epi32(totals, bound), _mm_set1_epi32(kValleyPixel));
  const __m128i words = _mm_packs_epi32(results, results);
  const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  upper[0] = uint8_t(bytes);
  upper[1] = uint8_t(bytes >> 8);
  lower[0] = uint8_t(bytes >> 16);
  lower[1] = uint8_t(bytes >> 24);
}

// OrientedThreshold of four totals, as 32-bit lanes of 0 or 200.
inline __m128i ThresholdLanes(__m128i totals, int limit, int area) {
  const __m128i negative = _mm_srai_epi32(totals, 31);
  const __m128i bound = _mm_add_epi32(_mm_set1_epi32(limit * area),
                                      _mm_andnot_si128(negative, _mm_set1_epi32(area - 1)));
  return _mm_and_si128(_mm_cmpgt_epi32(totals, bound), _mm_set1_epi32(kValleyPixel));
}

struct Sse2Ops {
  // CellSector of the cells h0 .. h1 - 1, sixteen at a time: (d + 7) / 15 as (d + 7) x 4370 >> 16,
  // exact below 300.
  static void CellSectors(const uint8_t* crow, int h0, int h1, uint8_t* sectors) {
    const __m128i zero = _mm_setzero_si128(), seven = _mm_set1_epi16(7),
                  reciprocal = _mm_set1_epi16(4370), low = _mm_set1_epi8(7),
                  steps = _mm_set1_epi8(kDirectionSteps), none = _mm_set1_epi8(kNoSector);
    int h = h0;
    for (; h + 16 <= h1; h += 16) {
      const __m128i d = Load16(crow + h);
      auto sector = [&](__m128i words) {
        return _mm_mulhi_epu16(_mm_add_epi16(words, seven), reciprocal);
      };
      const __m128i s = _mm_and_si128(
          _mm_packus_epi16(sector(_mm_unpacklo_epi8(d, zero)), sector(_mm_unpackhi_epi8(d, zero))),
          low);
      const __m128i usable = _mm_cmpeq_epi8(_mm_min_epu8(d, steps), d);  // d <= 120
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sectors + h), Select(usable, s, none));
    }
    CellSectorsPlain(crow, h, h1, sectors);
  }

  // Thresholds of the pixels c[0..15] and c[stride + 0..15] under one filter.
  static void SixteenThresholds(const FilterTerms& f, const int* offsets, const uint8_t* c,
                                size_t stride, uint8_t* upper, uint8_t* lower) {
    (void)offsets;
    EightThresholds(f, c, stride, upper, lower);
    EightThresholds(f, c + kBlockSize, stride, upper + kBlockSize, lower + kBlockSize);
  }

  // Thresholds of the pixels c[0..7] and c[stride + 0..7] under one filter, eight at a time.
  static void EightThresholds(const FilterTerms& f, const uint8_t* c, size_t stride, uint8_t* upper,
                              uint8_t* lower) {
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 2; ++row) {
      const uint8_t* p = c + size_t(row) * stride;
      auto value = [&](int t) {
        if (t >= f.count) return zero;
        const ptrdiff_t o = f.dy[t] * ptrdiff_t(stride) + f.dx[t];
        const __m128i v = _mm_unpacklo_epi8(Load8(p + o), zero);
        return t < f.mirrored ? _mm_add_epi16(v, _mm_unpacklo_epi8(Load8(p - o), zero)) : v;
      };
      __m128i lo = zero, hi = zero;
      for (int t = 0; t < f.count; t += 2) {
        const __m128i a = value(t), b = value(t + 1), w = _mm_set1_epi32(f.pairs[t / 2]);
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
      }
      const __m128i words =
          _mm_packs_epi32(ThresholdLanes(lo, f.limit, f.area), ThresholdLanes(hi, f.limit, f.area));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row ? lower : upper),
                       _mm_packus_epi16(words, words));
    }
  }

  // Thresholds of the pixels centre[0] and centre[1] (same kernel): 0 when the filter response
  // divided by the kernel area (truncated toward zero) is at most the kernel's weight sum, else
  // 200.
  template <int N>
  static void Pair(const uint8_t* centre, size_t stride, const KernelSet<N>& set, int sector,
                   uint8_t* out) {
    const uint8_t* p = WindowCorner<N>(centre, stride);
    int t0, t1;
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero;
    for (int y = 0; y < N; ++y, p += stride) {
      const __m128i v = Load16(p);
      const __m128i u = _mm_srli_si128(v, 1);
      const __m128i* w = reinterpret_cast<const __m128i*>(set.lanes[sector][y]);
      const __m128i w0 = _mm_load_si128(w);
      a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
      b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w0));
      if (N > 8) {
        const __m128i w1 = _mm_load_si128(w + 1);
        a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1));
        b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w1));
      }
    }
    __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    t = _mm_add_epi32(t, _mm_srli_si128(t, 8));
    t0 = _mm_cvtsi128_si32(t);
    t1 = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
    out[0] = Threshold<N>(t0, set.sums[sector]);
    out[1] = Threshold<N>(t1, set.sums[sector]);
  }

  // The same for the pixel pairs of two rows (centre and centre + stride), which share every loaded
  // image row but the first and the last.
  template <int N>
  static void Quad(const uint8_t* centre, size_t stride, const KernelSet<N>& set, int sector,
                   uint8_t* upper, uint8_t* lower) {
    const uint8_t* p = WindowCorner<N>(centre, stride);
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero, c = zero, d = zero;  // upper pair, lower pair
    const __m128i* weights = reinterpret_cast<const __m128i*>(set.lanes[sector][0]);
    for (int y = 0; y <= N; ++y, p += stride) {
      const __m128i v = Load16(p);
      const __m128i u = _mm_srli_si128(v, 1);
      const __m128i vl = _mm_unpacklo_epi8(v, zero), ul = _mm_unpacklo_epi8(u, zero);
      __m128i vh = zero, uh = zero;
      if (N > 8) {
        vh = _mm_unpackhi_epi8(v, zero);
        uh = _mm_unpackhi_epi8(u, zero);
      }
      if (y < N) {  // kernel row y for the upper row
        const __m128i w0 = _mm_load_si128(weights + 2 * y);
        a = _mm_add_epi32(a, _mm_madd_epi16(vl, w0));
        b = _mm_add_epi32(b, _mm_madd_epi16(ul, w0));
        if (N > 8) {
          const __m128i w1 = _mm_load_si128(weights + 2 * y + 1);
          a = _mm_add_epi32(a, _mm_madd_epi16(vh, w1));
          b = _mm_add_epi32(b, _mm_madd_epi16(uh, w1));
        }
      }
      if (y > 0) {  // kernel row y - 1 for the lower row
        const __m128i w0 = _mm_load_si128(weights + 2 * (y - 1));
        c = _mm_add_epi32(c, _mm_madd_epi16(vl, w0));
        d = _mm_add_epi32(d, _mm_madd_epi16(ul, w0));
        if (N > 8) {
          const __m128i w1 = _mm_load_si128(weights + 2 * (y - 1) + 1);
          c = _mm_add_epi32(c, _mm_madd_epi16(vh, w1));
          d = _mm_add_epi32(d, _mm_madd_epi16(uh, w1));
        }
      }
    }
    // [sum of a, b, c, d]
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    ThresholdFour(_mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd)),
                  set.sums[sector], N * N, upper, lower);
  }
};

}  // namespace
}  // namespace kiv
