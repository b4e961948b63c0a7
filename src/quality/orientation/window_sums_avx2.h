// The running window sums along a row that the AVX2 kernels of the local statistics and of the
// strength smoothing share (internal to their _avx2.cpp files, the only ones that include it).
#pragma once

#include <immintrin.h>

namespace kiv {
// Internal linkage: compiled with AVX2 enabled, never to be shared with another object.
namespace {

// The window sums of eight neighbouring cells from the changes from each cell's window to the
// next one's: the window of cell k is sum plus the changes of the cells before k (prefix sums
// within each 128-bit half, the low half's total carried into the high one). sum moves on to the
// window after the eight.
inline __m256i EightWindowSums(__m256i change, __m256i* sum) {
  __m256i prefix = _mm256_add_epi32(change, _mm256_slli_si256(change, 4));
  prefix = _mm256_add_epi32(prefix, _mm256_slli_si256(prefix, 8));
  const __m256i lowTotal = _mm256_shuffle_epi32(prefix, 0xFF);
  prefix = _mm256_add_epi32(prefix, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
  const __m256i windows = _mm256_add_epi32(*sum, _mm256_sub_epi32(prefix, change));
  *sum = _mm256_add_epi32(*sum, _mm256_permutevar8x32_epi32(prefix, _mm256_set1_epi32(7)));
  return windows;
}

}  // namespace
}  // namespace kiv
