// The AVX2 kernel of the strength smoothing: the SSE2 kernel's packed column sums (sum of the
// usable strengths in the low 16 bits, their count in the high 16 bits), eight cells at a time,
// the averages float divisions as there (the same quotients).
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "quality/orientation/smooth_strength_kernels.h"
#include "quality/orientation/smooth_strength_packed.h"
#include "quality/orientation/window_sums_avx2.h"

namespace kiv {
namespace {

inline __m256i Load32(const void* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Adds (sign 1) or removes (sign -1) one row of strengths to the packed column sums.
void AddPackedRow(uint32_t* col, const uint8_t* row, int w2, int sign) {
  const __m256i usableBelow = _mm256_set1_epi32(kUsableBelow);
  const __m256i one = _mm256_set1_epi32(1 << 16);
  int x = 0;
  for (; x + 8 <= w2; x += 8) {
    const __m256i v =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
    const __m256i usable = _mm256_cmpgt_epi32(usableBelow, v);
    const __m256i packed = _mm256_and_si256(usable, _mm256_or_si256(v, one));
    uint32_t* c = col + x;
    const __m256i old = Load32(c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c),
                        sign > 0 ? _mm256_add_epi32(old, packed) : _mm256_sub_epi32(old, packed));
  }
  AddPackedCells(col, row, x, w2, sign);
}

// Row in added to and row out removed from the packed column sums in one pass.
void MovePackedRows(uint32_t* col, const uint8_t* in, const uint8_t* out, int w2) {
  const __m256i usableBelow = _mm256_set1_epi32(kUsableBelow);
  const __m256i one = _mm256_set1_epi32(1 << 16);
  auto packed = [&](const uint8_t* row, int x) {
    const __m256i v =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
    return _mm256_and_si256(_mm256_cmpgt_epi32(usableBelow, v), _mm256_or_si256(v, one));
  };
  int x = 0;
  for (; x + 8 <= w2; x += 8) {
    const __m256i change = _mm256_sub_epi32(packed(in, x), packed(out, x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + x),
                        _mm256_add_epi32(Load32(col + x), change));
  }
  if (x < w2) {
    AddPackedRow(col + x, in + x, w2 - x, 1);
    AddPackedRow(col + x, out + x, w2 - x, -1);
  }
}

void SmoothVector(uint8_t* direction, const uint8_t* strength, int w2, int h2, int radius,
                  int needed, uint8_t* out, uint8_t* scratch) {
  uint32_t* col = reinterpret_cast<uint32_t*>(scratch);
  std::fill(col, col + w2 + 2 * (radius + 1), 0u);
  col += radius + 1;
  const size_t w = static_cast<size_t>(w2);
  for (int y = 0; y <= std::min(h2 - 1, radius); ++y) AddPackedRow(col, strength + y * w, w2, 1);
  const __m256i neededVector = _mm256_set1_epi32(needed);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i noUsableStrength = _mm256_set1_epi32(kNoUsableStrength);
  const __m256i flag = _mm256_set1_epi32(kBackgroundFlag);
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i gather = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  const uint32_t* enter = col + radius + 1;
  const uint32_t* leave = col - radius;
  for (int y = 0; y < h2; ++y) {
    if (y > 0) {
      const bool entering = y + radius < h2, leaving = y - radius - 1 >= 0;
      if (entering && leaving) {
        MovePackedRows(col, strength + (y + radius) * w, strength + (y - radius - 1) * w, w2);
      } else if (entering) {
        AddPackedRow(col, strength + (y + radius) * w, w2, 1);
      } else if (leaving) {
        AddPackedRow(col, strength + (y - radius - 1) * w, w2, -1);
      }
    }
    uint32_t packed = 0;
    for (int x = -radius; x <= radius; ++x) packed += col[x];
    uint8_t* o = out + y * w;
    uint8_t* dir = direction + y * w;
    __m256i sum = _mm256_set1_epi32(static_cast<int>(packed));
    int x = 0;
    for (; x + 8 <= w2; x += 8) {
      const __m256i windows =
          EightWindowSums(_mm256_sub_epi32(Load32(enter + x), Load32(leave + x)), &sum);
      const __m256i sv = _mm256_and_si256(windows, low);
      const __m256i nv = _mm256_srli_epi32(windows, 16);
      // Too few usable cells (none at all included, possible for a radius of 0).
      const __m256i few =
          _mm256_or_si256(_mm256_cmpgt_epi32(neededVector, nv), _mm256_cmpeq_epi32(nv, zero));
      const __m256i safe = _mm256_or_si256(nv, _mm256_and_si256(few, one));
      const __m256i q =
          _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sv), _mm256_cvtepi32_ps(safe)));
      const __m256i r = _mm256_blendv_epi8(q, noUsableStrength, few);
      // The eight strengths, then the eight flags, as bytes.
      const __m256i words = _mm256_packs_epi32(r, _mm256_and_si256(few, flag));
      const __m128i bytes = _mm256_castsi256_si128(
          _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), gather));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), bytes);
      const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dir + x));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dir + x),
                       _mm_or_si128(d, _mm_unpackhi_epi64(bytes, bytes)));
    }
    FinishPackedRow(o, dir, enter, leave,
                    static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(sum))), x, w2,
                    needed);
  }
}

void SmoothAvx2(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius, long long needed,
                uint8_t* out, void* columns) {
  SmoothWithPackedSums(SmoothVector, direction, strength, w2, h2, radius, needed, out, columns);
}

}  // namespace

const SmoothStrengthKernels SmoothStrengthKernels::kAvx2 = {SmoothAvx2};

}  // namespace kiv
