// The AVX2 kernels of the ridge binarization: the SSE2 pass with the two-row quads in 256-bit
// multiply-adds.
#include <immintrin.h>

#include "quality/foundation/sse2_helpers.h"
#include "quality/ridgeflow/binarize_ridges_sse2.h"

namespace kiv {
namespace {

struct Avx2Ops {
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
                       int left, int right, bool two, uint8_t* res0, uint8_t* res1) {
  ThresholdRows<Avx2Ops>(src, stride, crow, prow, left, right, two, res0, res1);
}

}  // namespace

const BinarizeRidgesKernels BinarizeRidgesKernels::kAvx2 = {ThresholdRowsAvx2,
                                                            OrientedThresholdFourSse2};

}  // namespace kiv
