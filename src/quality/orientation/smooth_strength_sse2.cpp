// The SSE2 kernel of the strength smoothing: packed column sums, four cells at a time.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/smooth_strength_kernels.h"
#include "quality/orientation/smooth_strength_packed.h"

namespace kiv {
namespace {

// Adds (sign 1) or removes (sign -1) one row of strengths to the packed column sums.
void AddPackedRow(uint32_t* col, const uint8_t* row, int w2, int sign) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const __m128i largestUsable = _mm_set1_epi8(static_cast<char>(kUsableBelow - 1));
  int x = 0;
  for (; x + 16 <= w2; x += 16) {
    const __m128i v = Load16(row + x);
    const __m128i usable = _mm_cmpeq_epi8(_mm_min_epu8(v, largestUsable), v);
    const __m128i values = _mm_and_si128(usable, v);
    const __m128i ones = _mm_and_si128(usable, one);
    const __m128i valuesLo = _mm_unpacklo_epi8(values, zero),
                  valuesHi = _mm_unpackhi_epi8(values, zero);
    const __m128i onesLo = _mm_unpacklo_epi8(ones, zero), onesHi = _mm_unpackhi_epi8(ones, zero);
    const __m128i parts[4] = {
        _mm_unpacklo_epi16(valuesLo, onesLo), _mm_unpackhi_epi16(valuesLo, onesLo),
        _mm_unpacklo_epi16(valuesHi, onesHi), _mm_unpackhi_epi16(valuesHi, onesHi)};
    __m128i* c = reinterpret_cast<__m128i*>(col + x);
    for (int k = 0; k < 4; ++k) {
      const __m128i old = _mm_loadu_si128(c + k);
      _mm_storeu_si128(c + k,
                       sign > 0 ? _mm_add_epi32(old, parts[k]) : _mm_sub_epi32(old, parts[k]));
    }
  }
  AddPackedCells(col, row, x, w2, sign);
}

void SmoothVector(uint8_t* direction, const uint8_t* strength, int w2, int h2, int radius,
                  int needed, uint8_t* out, uint8_t* scratch) {
  uint32_t* col = reinterpret_cast<uint32_t*>(scratch);
  std::fill(col, col + w2 + 2 * (radius + 1), 0u);
  col += radius + 1;
  const size_t w = static_cast<size_t>(w2);
  for (int y = 0; y <= std::min(h2 - 1, radius); ++y) AddPackedRow(col, strength + y * w, w2, 1);
  const __m128i neededVector = _mm_set1_epi32(needed);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1);
  const __m128i noUsableStrength = _mm_set1_epi32(kNoUsableStrength);
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const uint32_t* enter = col + radius + 1;
  const uint32_t* leave = col - radius;
  for (int y = 0; y < h2; ++y) {
    if (y > 0) {
      if (y + radius < h2) AddPackedRow(col, strength + (y + radius) * w, w2, 1);
      if (y - radius - 1 >= 0) AddPackedRow(col, strength + (y - radius - 1) * w, w2, -1);
    }
    uint32_t packed = 0;
    for (int x = -radius; x <= radius; ++x) packed += col[x];
    uint8_t* o = out + y * w;
    uint8_t* dir = direction + y * w;
    __m128i sum = _mm_set1_epi32(static_cast<int>(packed));
    int x = 0;
    for (; x + 4 <= w2; x += 4) {
      // The window of cell x + k has all the column changes before k added.
      const __m128i change = _mm_sub_epi32(Load16(enter + x), Load16(leave + x));
      __m128i prefix = _mm_add_epi32(change, _mm_slli_si128(change, 4));
      prefix = _mm_add_epi32(prefix, _mm_slli_si128(prefix, 8));
      const __m128i windows = _mm_add_epi32(sum, _mm_sub_epi32(prefix, change));
      sum = _mm_add_epi32(sum, _mm_shuffle_epi32(prefix, 0xFF));
      const __m128i sv = _mm_and_si128(windows, low);
      const __m128i nv = _mm_srli_epi32(windows, 16);
      // Too few usable cells (none at all included, possible for a radius of 0).
      const __m128i few =
          _mm_or_si128(_mm_cmpgt_epi32(neededVector, nv), _mm_cmpeq_epi32(nv, zero));
      const __m128i safe = _mm_or_si128(nv, _mm_and_si128(few, one));
      const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sv), _mm_cvtepi32_ps(safe)));
      const __m128i r =
          _mm_or_si128(_mm_and_si128(few, noUsableStrength), _mm_andnot_si128(few, q));
      const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(r, r), r));
      std::memcpy(o + x, &word, 4);
      const __m128i flags = _mm_packs_epi16(_mm_packs_epi32(few, few), few);  // 0xFF where few
      int32_t d;
      std::memcpy(&d, dir + x, 4);
      d |= _mm_cvtsi128_si32(flags) & static_cast<int32_t>(0x80808080u);
      std::memcpy(dir + x, &d, 4);
    }
    FinishPackedRow(o, dir, enter, leave, static_cast<uint32_t>(_mm_cvtsi128_si32(sum)), x, w2,
                    needed);
  }
}

void SmoothSse2(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius, long long needed,
                uint8_t* out, void* columns) {
  SmoothWithPackedSums(SmoothVector, direction, strength, w2, h2, radius, needed, out, columns);
}

}  // namespace

const SmoothStrengthKernels SmoothStrengthKernels::kSse2 = {SmoothSse2};

}  // namespace kiv
