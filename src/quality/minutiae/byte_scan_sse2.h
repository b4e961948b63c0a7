// The SSE2 masks of the byte scans (x86 builds; included by byte_scan.h and inlined into the
// loops that scan, since SSE2 is part of every x86 target the library builds for).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace kiv {

template <ByteTest test, int groups>
inline uint64_t Mask64Sse2(const uint8_t* p, unsigned n) {
  uint64_t mask = 0;
  if constexpr (test == ByteTest::kOdd) {
    for (int i = 0; i < groups; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7))) &
                                    0xFFFFu)
              << (16 * i);
    }
    return mask;
  }
  const __m128i limit = _mm_set1_epi8(static_cast<char>(test == ByteTest::kEqual ? n : n - 1));
  for (int i = 0; i < groups; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // v <= n - 1 exactly when max(v, n - 1) == n - 1.
    const __m128i hit = test == ByteTest::kEqual ? _mm_cmpeq_epi8(v, limit)
                                                 : _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
    uint64_t bits = static_cast<uint32_t>(_mm_movemask_epi8(hit)) & 0xFFFFu;
    if (test == ByteTest::kAtLeast) bits ^= 0xFFFFu;
    mask |= bits << (16 * i);
  }
  return mask;
}

// Foreground (below fg) and background (at least bg) bits from one load of each 16 bytes.
inline void PixelClasses64Sse2(const uint8_t* p, unsigned fg, unsigned bg, uint64_t* fgBits,
                               uint64_t* bgBits) {
  const __m128i fgLimit = _mm_set1_epi8(static_cast<char>(fg - 1));
  const __m128i bgLimit = _mm_set1_epi8(static_cast<char>(bg - 1));
  uint64_t f = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const uint64_t below =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, fgLimit), fgLimit)));
    const uint64_t notAbove =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, bgLimit), bgLimit)));
    f |= below << (16 * i);
    b |= (notAbove ^ 0xFFFFu) << (16 * i);
  }
  *fgBits = f;
  *bgBits = b;
}

// Whether any of the 64 bytes at p is at least n: their maximum is.
inline bool AnyAtLeast64Sse2(const uint8_t* p, unsigned n) {
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  const __m128i top = _mm_max_epu8(_mm_max_epu8(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                   _mm_max_epu8(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(n - 1));
  // Below n everywhere exactly when max(top, n - 1) == n - 1 everywhere.
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(top, limit), limit)) != 0xFFFF;
}

// Whether each of the 64 bytes at p is a or b.
inline bool OnlyTwoValues64Sse2(const uint8_t* p, uint8_t a, uint8_t b) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
  __m128i both = _mm_set1_epi8(-1);
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    both = _mm_and_si128(both, _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
  }
  return _mm_movemask_epi8(both) == 0xFFFF;
}

}  // namespace kiv
