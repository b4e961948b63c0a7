// The SSE2 helpers the estimator's vector kernels share (included by the _sse2.cpp and _avx2.cpp
// files and the headers of their operations only): unaligned loads of 16, 8 and 4 bytes, four
// bytes widened to int lanes, and the lane-wise selection. The loads take any element type: they
// read the bytes at p.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kiv {
// Internal linkage: the _avx2.cpp files compile these with AVX2 enabled, and an out-of-line copy
// shared with the SSE2 files could hand VEX-encoded code to a processor without AVX.
namespace {

template <typename T>
inline __m128i Load16(const T* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 8 bytes at p in the low half, zeros above.
template <typename T>
inline __m128i Load8(const T* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Bytes p[0..3] in the low lane, zeros above.
inline __m128i Load4(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, sizeof word);
  return _mm_cvtsi32_si128(word);
}

// Bytes p[0..3] as four int lanes.
inline __m128i WidenFour(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4(p), zero), zero);
}

// Lane-wise mask ? x : y (mask lanes all ones or all zeros).
inline __m128i Select(__m128i mask, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

}  // namespace
}  // namespace kiv
