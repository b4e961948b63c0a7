// Window average of the usable strengths, flagging directions where too few are usable.
#include "quality/core/smooth_strength.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kiv {
namespace {

constexpr int kUsableBelow = 220;

// col[2x] counts the usable cells of column x over the window's rows, col[2x + 1] sums them.
template <typename T>
void AddRow(T* col, const uint8_t* row, int w2, int sign) {
  for (int x = 0; x < w2; ++x) {
    const T usable = row[x] < kUsableBelow ? sign : 0;
    col[2 * x] += usable;
    col[2 * x + 1] += usable * row[x];
  }
}

template <typename T>
void Smooth(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius, long long needed,
            uint8_t* out, T* scratch) {
  // Column sums with radius + 1 zero columns on each side, so that the window slides over the
  // row without bounds tests.
  const int pad = radius + 1;
  std::fill(scratch, scratch + 2 * (static_cast<size_t>(w2) + 2 * pad), T(0));
  T* col = scratch + 2 * pad;
  for (int y = 0; y <= std::min(h2 - 1, radius); ++y) AddRow(col, strength + static_cast<size_t>(y) * w2, w2, 1);
  for (int y = 0; y < h2; ++y) {
    if (y > 0) {
      if (y + radius < h2) AddRow(col, strength + static_cast<size_t>(y + radius) * w2, w2, 1);
      if (y - radius - 1 >= 0) AddRow(col, strength + static_cast<size_t>(y - radius - 1) * w2, w2, -1);
    }
    T n = 0;
    T s = 0;
    for (int x = -radius; x <= radius; ++x) {
      n += col[2 * x];
      s += col[2 * x + 1];
    }
    const size_t rowStart = static_cast<size_t>(y) * w2;
    uint8_t* o = out + rowStart;
    uint8_t* dir = direction + rowStart;
    const T* enter = col + 2 * (radius + 1);
    const T* leave = col - 2 * radius;
    for (int x = 0; x < w2; ++x) {
      // n = 0 can pass the count test only for a radius of 0; it is treated like too few cells
      // rather than divided by.
      if (n < needed || n == 0) {
        o[x] = 254;
        dir[x] |= 0x80;
      } else {
        o[x] = static_cast<uint8_t>(s / n);
      }
      n += enter[2 * x] - leave[2 * x];
      s += enter[2 * x + 1] - leave[2 * x + 1];
    }
  }
  std::memcpy(strength, out, static_cast<size_t>(w2) * h2);
}

size_t OutBytes(int w2, int h2) {
  return (static_cast<size_t>(w2) * h2 + 7) & ~static_cast<size_t>(7);
}


#ifdef __SSE2__
// The vector path. Each column holds the sum of its usable strengths in the low 16 bits and
// their count in the high 16 bits, so that one running sum serves both while the window's sum
// and count stay below 2^16; the window sums along a row are prefix sums of the column changes,
// four cells at a time, and the averages float divisions (exact: for integers a and n with
// a + n below 2^24 the rounded float quotient truncates to a / n).
bool FitsVectorPath(int w2, int h2, int radius) {
  const long long side = 2LL * radius + 1;
  const long long rows = std::min<long long>(side, h2), cols = std::min<long long>(side, w2);
  return (kUsableBelow - 1) * rows * cols <= 0xFFFF;
}

size_t VectorScratchBytes(int w2, int radius) {
  return 4 * (static_cast<size_t>(w2) + 2 * (static_cast<size_t>(radius) + 1));
}

// Adds (sign 1) or removes (sign -1) one row of strengths to the packed column sums.
void AddRowVector(uint32_t* col, const uint8_t* row, int w2, int sign) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const __m128i largestUsable = _mm_set1_epi8(static_cast<char>(kUsableBelow - 1));
  int x = 0;
  for (; x + 16 <= w2; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i usable = _mm_cmpeq_epi8(_mm_min_epu8(v, largestUsable), v);
    const __m128i values = _mm_and_si128(usable, v);
    const __m128i ones = _mm_and_si128(usable, one);
    const __m128i valuesLo = _mm_unpacklo_epi8(values, zero), valuesHi = _mm_unpackhi_epi8(values, zero);
    const __m128i onesLo = _mm_unpacklo_epi8(ones, zero), onesHi = _mm_unpackhi_epi8(ones, zero);
    const __m128i parts[4] = {_mm_unpacklo_epi16(valuesLo, onesLo), _mm_unpackhi_epi16(valuesLo, onesLo),
                              _mm_unpacklo_epi16(valuesHi, onesHi), _mm_unpackhi_epi16(valuesHi, onesHi)};
    __m128i* c = reinterpret_cast<__m128i*>(col + x);
    for (int k = 0; k < 4; ++k) {
      const __m128i old = _mm_loadu_si128(c + k);
      _mm_storeu_si128(c + k, sign > 0 ? _mm_add_epi32(old, parts[k]) : _mm_sub_epi32(old, parts[k]));
    }
  }
  for (; x < w2; ++x) {
    const uint32_t packed = row[x] < kUsableBelow ? row[x] + (1u << 16) : 0u;
    col[x] = sign > 0 ? col[x] + packed : col[x] - packed;
  }
}

void SmoothVector(uint8_t* direction, const uint8_t* strength, int w2, int h2, int radius,
                  int needed, uint8_t* out, uint8_t* scratch) {
  uint32_t* col = reinterpret_cast<uint32_t*>(scratch);
  std::fill(col, col + w2 + 2 * (radius + 1), 0u);
  col += radius + 1;
  const size_t w = static_cast<size_t>(w2);
  for (int y = 0; y <= std::min(h2 - 1, radius); ++y) AddRowVector(col, strength + y * w, w2, 1);
  const __m128i neededVector = _mm_set1_epi32(needed);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1);
  const __m128i v254 = _mm_set1_epi32(254);
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const uint32_t* enter = col + radius + 1;
  const uint32_t* leave = col - radius;
  for (int y = 0; y < h2; ++y) {
    if (y > 0) {
      if (y + radius < h2) AddRowVector(col, strength + (y + radius) * w, w2, 1);
      if (y - radius - 1 >= 0) AddRowVector(col, strength + (y - radius - 1) * w, w2, -1);
    }
    uint32_t packed = 0;
    for (int x = -radius; x <= radius; ++x) packed += col[x];
    uint8_t* o = out + y * w;
    uint8_t* dir = direction + y * w;
    __m128i sum = _mm_set1_epi32(static_cast<int>(packed));
    int x = 0;
    for (; x + 4 <= w2; x += 4) {
      // The window of cell x + k has all the column changes before k added.
      const __m128i change = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + x)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + x)));
      __m128i prefix = _mm_add_epi32(change, _mm_slli_si128(change, 4));
      prefix = _mm_add_epi32(prefix, _mm_slli_si128(prefix, 8));
      const __m128i windows = _mm_add_epi32(sum, _mm_sub_epi32(prefix, change));
      sum = _mm_add_epi32(sum, _mm_shuffle_epi32(prefix, 0xFF));
      const __m128i sv = _mm_and_si128(windows, low);
      const __m128i nv = _mm_srli_epi32(windows, 16);
      // Too few usable cells (none at all included, possible for a radius of 0).
      const __m128i few = _mm_or_si128(_mm_cmpgt_epi32(neededVector, nv), _mm_cmpeq_epi32(nv, zero));
      const __m128i safe = _mm_or_si128(nv, _mm_and_si128(few, one));
      const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sv), _mm_cvtepi32_ps(safe)));
      const __m128i r = _mm_or_si128(_mm_and_si128(few, v254), _mm_andnot_si128(few, q));
      const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(r, r), r));
      std::memcpy(o + x, &word, 4);
      const __m128i flags = _mm_packs_epi16(_mm_packs_epi32(few, few), few);  // 0xFF where few
      int32_t d;
      std::memcpy(&d, dir + x, 4);
      d |= _mm_cvtsi128_si32(flags) & static_cast<int32_t>(0x80808080u);
      std::memcpy(dir + x, &d, 4);
    }
    packed = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    for (; x < w2; ++x) {
      const int n = static_cast<int>(packed >> 16), s = static_cast<int>(packed & 0xFFFF);
      if (n < needed || n == 0) {
        o[x] = 254;
        dir[x] |= 0x80;
      } else {
        o[x] = static_cast<uint8_t>(s / n);
      }
      packed += enter[x] - leave[x];
    }
  }
}
#endif

}  // namespace

// The radius the windows effectively have: beyond the plane they clip to the same cells.
static int EffectiveRadius(int w2, int h2, int radius) {
  return std::max(0, std::min(radius, std::max(w2, h2)));
}

size_t SmoothStrengthScratchSize(int w2, int h2, int radius) {
  if (w2 <= 0 || h2 <= 0) return 1;
  const size_t r = static_cast<size_t>(EffectiveRadius(w2, h2, radius));
  const size_t plain = 2 * sizeof(long long) * (static_cast<size_t>(w2) + 2 * (r + 1));
#ifdef __SSE2__
  return OutBytes(w2, h2) + std::max(plain, VectorScratchBytes(w2, static_cast<int>(r)));
#else
  return OutBytes(w2, h2) + plain;
#endif
}

void SmoothStrength(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                    void* scratch) {
  if (w2 <= 0 || h2 <= 0) return;
  // Beyond 2^20 every threshold below already exceeds any window's values.
  radius = std::max(0, std::min(radius, 1 << 20));
  // A cell needs usable strengths in 75 % of the full (unclipped) window.
  long long side = 2LL * radius + 1;
  const long long needed = (side * side * 75) / 100;
  radius = EffectiveRadius(w2, h2, radius);
  side = 2LL * radius + 1;
  uint8_t* out = static_cast<uint8_t*>(scratch);
  void* col = out + OutBytes(w2, h2);
#ifdef __SSE2__
  if (FitsVectorPath(w2, h2, radius) && needed <= 0x7fffffffLL) {
    SmoothVector(direction, strength, w2, h2, radius, static_cast<int>(needed), out,
                 static_cast<uint8_t*>(col));
    std::memcpy(strength, out, static_cast<size_t>(w2) * h2);
    return;
  }
#endif
  const long long largest = 219LL * std::min<long long>(side, w2) * std::min<long long>(side, h2);
  if (largest <= 0x7fffffffLL) {
    Smooth(direction, strength, w2, h2, radius, needed, out, static_cast<int*>(col));
  } else {
    Smooth(direction, strength, w2, h2, radius, needed, out, static_cast<long long*>(col));
  }
}

}  // namespace kiv
