// The SSE2 byte-scan kernels: sixteen bytes per compare.
#include <emmintrin.h>

#include "quality/minutiae/byte_scan.h"

namespace kiv {
namespace {

template <ByteTest test>
inline uint64_t Mask64Sse2(const uint8_t* p, unsigned n) {
  uint64_t mask = 0;
  const __m128i limit = _mm_set1_epi8(static_cast<char>(test == ByteTest::kEqual ? n : n - 1));
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // v <= n - 1 exactly when max(v, n - 1) == n - 1.
    const __m128i hit =
        test == ByteTest::kEqual ? _mm_cmpeq_epi8(v, limit) : _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
    uint64_t bits = static_cast<uint32_t>(_mm_movemask_epi8(hit)) & 0xFFFFu;
    if (test == ByteTest::kAtLeast) bits ^= 0xFFFFu;
    mask |= bits << (16 * i);
  }
  return mask;
}

template <ByteTest test>
void MaskWordsSse2(const uint8_t* p, int words, unsigned n, uint64_t* masks) {
  for (int k = 0; k < words; ++k) masks[k] = Mask64Sse2<test>(p + 64 * k, n);
}

// Foreground (below fg) and background (at least bg) bits from one load of each 16 bytes.
void ClassesSse2(const uint8_t* p, int words, unsigned fg, unsigned bg, uint64_t* fgMasks,
                 uint64_t* bgMasks) {
  const __m128i fgLimit = _mm_set1_epi8(static_cast<char>(fg - 1));
  const __m128i bgLimit = _mm_set1_epi8(static_cast<char>(bg - 1));
  for (int k = 0; k < words; ++k, p += 64) {
    uint64_t f = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const uint64_t below = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, fgLimit), fgLimit)));
      const uint64_t notAbove = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, bgLimit), bgLimit)));
      f |= below << (16 * i);
      b |= (notAbove ^ 0xFFFFu) << (16 * i);
    }
    fgMasks[k] = f;
    bgMasks[k] = b;
  }
}

}  // namespace

const ByteScanKernels kByteScanSse2 = {MaskWordsSse2<ByteTest::kBelow>, MaskWordsSse2<ByteTest::kAtLeast>,
                                       MaskWordsSse2<ByteTest::kEqual>, ClassesSse2};

}  // namespace kiv
