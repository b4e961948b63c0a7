// The AVX2 kernel of the block contrast: sums of absolute differences of 8 x 8 blocks, four blocks
// per 32 bytes (the SSE2 kernel's two per 16), and the SSE2 strip sums.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "quality/orientation/score_block_contrast_kernels.h"

namespace kiv {
namespace {

// The low byte of a block's mean (its grey value when at most 255) in each byte of a 64-bit lane.
inline long long Spread(const long long* means, int bx) {
  const uint64_t byte = means == nullptr ? 0 : static_cast<uint64_t>(means[bx]) & 0xFF;
  return static_cast<long long>(byte * 0x0101010101010101ULL);
}

void EightWideSumsAvx2(const uint8_t* work, int width, int y0, int y1, int count,
                       const long long* means, long long* sums) {
  const size_t w = static_cast<size_t>(width);
  int bx = 0;
  for (; bx + 4 <= count; bx += 4) {
    const __m256i reference = _mm256_setr_epi64x(Spread(means, bx), Spread(means, bx + 1),
                                                 Spread(means, bx + 2), Spread(means, bx + 3));
    __m256i acc = _mm256_setzero_si256();
    const uint8_t* p = work + static_cast<size_t>(y0) * w + 8 * static_cast<size_t>(bx);
    for (int y = y0; y < y1; ++y, p += w) {
      acc = _mm256_add_epi64(
          acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), reference));
    }
    long long lanes[4];
    std::memcpy(lanes, &acc, sizeof(lanes));
    for (int k = 0; k < 4; ++k) sums[bx + k] += lanes[k];
  }
  if (bx < count) {
    BlockContrastKernels::kSse2.eightWideSums(work + 8 * static_cast<size_t>(bx), width, y0, y1,
                                              count - bx, means == nullptr ? nullptr : means + bx,
                                              sums + bx);
  }
}

long long StripSumAvx2(const uint8_t* work, int width, int y0, int y1, int from, int mean) {
  return BlockContrastKernels::kSse2.stripSum(work, width, y0, y1, from, mean);
}

}  // namespace

const BlockContrastKernels BlockContrastKernels::kAvx2 = {EightWideSumsAvx2, StripSumAvx2};

}  // namespace kiv
