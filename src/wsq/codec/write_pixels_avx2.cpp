// Pixels sixteen at a time with 256-bit vectors: the same product, sums and clamping as PixelOf
// (max and min give 0 for a value that is not a number, as the comparisons there do), then the
// truncated values packed into bytes.
#include <immintrin.h>

#include "wsq/codec/write_pixels.h"

namespace kiv {
namespace {

inline __m128i Four(const double* row, __m256d scale, __m256d shift) {
  const __m256d rounding = _mm256_set1_pd(0.5);
  const __m256d lowest = _mm256_setzero_pd();
  const __m256d highest = _mm256_set1_pd(255.0);
  __m256d v =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(scale, _mm256_loadu_pd(row)), shift), rounding);
  v = _mm256_max_pd(v, lowest);   // v > 0 ? v : 0, and 0 for a value that is not a number
  v = _mm256_min_pd(v, highest);  // v < 255 ? v : 255
  return _mm256_cvttpd_epi32(v);
}

void WritePixelsAvx2(const double* row, size_t count, double shift, double scale, uint8_t* pixels) {
  const __m256d scaleV = _mm256_set1_pd(scale);
  const __m256d shiftV = _mm256_set1_pd(shift);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a =
        _mm_packs_epi32(Four(row + i, scaleV, shiftV), Four(row + i + 4, scaleV, shiftV));
    const __m128i b =
        _mm_packs_epi32(Four(row + i + 8, scaleV, shiftV), Four(row + i + 12, scaleV, shiftV));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(a, b));
  }
  for (; i < count; ++i) pixels[i] = PixelOf(row[i], shift, scale);
}

}  // namespace

const WritePixelsKernels WritePixelsKernels::kAvx2 = {WritePixelsAvx2};

}  // namespace kiv
