// The AVX2 kernel of the pre-filter: 32 pixels of a row at a time in 16-bit lanes, the division by
// 6 as the high half of the product with 10923 (exact for sums up to 6 x 255: 10923 x 6 is 2^16 +
// 2, which adds less than s / 2^17 to s / 6).
#include <immintrin.h>

#include "quality/orientation/prefilter_image_kernels.h"

namespace kiv {
namespace {

inline __m256i Widened(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The sixteen filtered pixels from x on, in 16-bit lanes.
inline __m256i Sixteen(const uint8_t* above, const uint8_t* centre, const uint8_t* below, int x) {
  const __m256i c = Widened(centre + x);
  const __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_add_epi16(Widened(above + x), Widened(below + x)),
                       _mm256_add_epi16(Widened(centre + x - 1), Widened(centre + x + 1))),
      _mm256_add_epi16(c, c));
  return _mm256_mulhi_epu16(sum, _mm256_set1_epi16(10923));
}

void RowAvx2(const uint8_t* above, const uint8_t* centre, const uint8_t* below, uint8_t* out,
             int width) {
  int x = 1;
  // Every read lies in columns x - 1 .. x + 32 of the rows.
  for (; x + 33 <= width; x += 32) {
    const __m256i packed = _mm256_packus_epi16(Sixteen(above, centre, below, x),
                                               Sixteen(above, centre, below, x + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_permute4x64_epi64(packed, 0xD8));
  }
  PrefilterRowPlain(above, centre, below, out, x, width);
}

}  // namespace

const PrefilterKernels PrefilterKernels::kAvx2 = {RowAvx2};

}  // namespace kiv
