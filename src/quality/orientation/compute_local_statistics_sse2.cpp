// The SSE2 kernel of the local statistics: column sums in 16-bit lanes, window sums along the
// row and the divisions by the window area (as multiplications by float reciprocals, or float
// divisions for larger windows) eight pixels at a time.
#include <emmintrin.h>

#include <algorithm>

#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/compute_local_statistics_kernels.h"

namespace kiv {
namespace {

// Adds (sign 1) or removes (sign -1) 16 values to the column sums.
inline void AddSixteen(uint16_t* col, __m128i values, int sign) {
  const __m128i zero = _mm_setzero_si128();
  __m128i* c = reinterpret_cast<__m128i*>(col);
  const __m128i lo = _mm_unpacklo_epi8(values, zero), hi = _mm_unpackhi_epi8(values, zero);
  const __m128i c0 = _mm_loadu_si128(c), c1 = _mm_loadu_si128(c + 1);
  if (sign > 0) {
    _mm_storeu_si128(c, _mm_add_epi16(c0, lo));
    _mm_storeu_si128(c + 1, _mm_add_epi16(c1, hi));
  } else {
    _mm_storeu_si128(c, _mm_sub_epi16(c0, lo));
    _mm_storeu_si128(c + 1, _mm_sub_epi16(c1, hi));
  }
}

// Image row (deviations: |image - mean| of the row, mean given) to the column sums.
void AddRowToColumns(uint16_t* col, const uint8_t* row, const uint8_t* mean, int width, int sign) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i v = Load16(row + x);
    if (mean != nullptr) {
      const __m128i m = Load16(mean + x);
      v = _mm_or_si128(_mm_subs_epu8(v, m), _mm_subs_epu8(m, v));
    }
    AddSixteen(col + x, v, sign);
  }
  for (; x < width; ++x) {
    const int v =
        mean == nullptr ? row[x] : (row[x] > mean[x] ? row[x] - mean[x] : mean[x] - row[x]);
    col[x] = static_cast<uint16_t>(sign > 0 ? col[x] + v : col[x] - v);
  }
}

// One pass: window averages of the image (mean null) or of its distances from the mean.
template <bool kReciprocals>
inline __m128i Quotients(__m128i sums, const float* area) {
  const __m128 a = _mm_loadu_ps(area);
  return _mm_cvttps_epi32(kReciprocals ? _mm_mul_ps(_mm_cvtepi32_ps(sums), a)
                                       : _mm_div_ps(_mm_cvtepi32_ps(sums), a));
}

template <bool kReciprocals>
void AveragesVector(uint8_t* out, const uint8_t* image, const uint8_t* mean, int width, int height,
                    int radius, const LocalStatisticsVectorScratch& v) {
  const size_t w = static_cast<size_t>(width);
  std::fill(v.col - radius - 1, v.col + width + radius + 1, uint16_t(0));
  auto addRow = [&](int y, int sign) {
    AddRowToColumns(v.col, image + y * w, mean == nullptr ? nullptr : mean + y * w, width, sign);
  };
  for (int y = 0; y <= std::min(height - 1, radius); ++y) addRow(y, 1);
  int areaRows = -1;
  for (int y = 0; y < height; ++y) {
    if (y > 0) {
      if (y + radius < height) addRow(y + radius, 1);
      if (y - radius - 1 >= 0) addRow(y - radius - 1, -1);
    }
    const int rows = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
    if (rows != areaRows) {
      FillLocalStatisticsAreas(v.area, width, radius, rows, kReciprocals);
      areaRows = rows;
    }
    int s = 0;
    for (int x = -radius; x <= radius; ++x) s += v.col[x];
    // Window sums eight at a time: the changes col[x + r + 1] - col[x - r] along the row are
    // summed up by prefix sums within the vector, on top of the sum of the window before them.
    const uint16_t* enter = v.col + radius + 1;
    const uint16_t* leave = v.col - radius;
    uint8_t* o = out + y * w;
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_set1_epi32(s);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      const __m128i e = Load16(enter + x);
      const __m128i l = Load16(leave + x);
      const __m128i changeLo =
          _mm_sub_epi32(_mm_unpacklo_epi16(e, zero), _mm_unpacklo_epi16(l, zero));
      const __m128i changeHi =
          _mm_sub_epi32(_mm_unpackhi_epi16(e, zero), _mm_unpackhi_epi16(l, zero));
      __m128i prefixLo = _mm_add_epi32(changeLo, _mm_slli_si128(changeLo, 4));
      prefixLo = _mm_add_epi32(prefixLo, _mm_slli_si128(prefixLo, 8));
      __m128i prefixHi = _mm_add_epi32(changeHi, _mm_slli_si128(changeHi, 4));
      prefixHi = _mm_add_epi32(prefixHi, _mm_slli_si128(prefixHi, 8));
      // The window of pixel x + k has all the changes before k added.
      const __m128i sumsLo = _mm_add_epi32(sum, _mm_sub_epi32(prefixLo, changeLo));
      const __m128i middle = _mm_add_epi32(sum, _mm_shuffle_epi32(prefixLo, 0xFF));
      const __m128i sumsHi = _mm_add_epi32(middle, _mm_sub_epi32(prefixHi, changeHi));
      sum = _mm_add_epi32(middle, _mm_shuffle_epi32(prefixHi, 0xFF));
      const __m128i q0 = Quotients<kReciprocals>(sumsLo, v.area + x);
      const __m128i q1 = Quotients<kReciprocals>(sumsHi, v.area + x + 4);
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q0, q1), q0);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), bytes);
    }
    s = _mm_cvtsi128_si32(sum);
    for (; x < width; ++x) {
      o[x] = static_cast<uint8_t>(s / (rows * v.columns[x]));
      s += enter[x] - leave[x];
    }
  }
}

void ComputeVector(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                   int radius, void* scratch) {
  const LocalStatisticsVectorScratch v =
      SplitLocalStatisticsScratch(scratch, width, height, radius);
  for (int x = 0; x < width; ++x) {
    v.columns[x] = std::min(width - 1, x + radius) - std::max(0, x - radius) + 1;
  }
  // Each window pixel of the second pass contributes its distance from its own local mean.
  if (LargestWindowCells(width, height, radius) <= kLargestReciprocalArea) {
    AveragesVector<true>(mean, image, nullptr, width, height, radius, v);
    AveragesVector<true>(deviation, image, mean, width, height, radius, v);
  } else {
    AveragesVector<false>(mean, image, nullptr, width, height, radius, v);
    AveragesVector<false>(deviation, image, mean, width, height, radius, v);
  }
}

void ComputeSse2(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                 int radius, void* scratch) {
  if (!SixteenBitSumsExact(width, height, radius)) {
    LocalStatisticsKernels::kPlain.compute(mean, deviation, image, width, height, radius, scratch);
    return;
  }
  ComputeVector(mean, deviation, image, width, height, radius, scratch);
}

}  // namespace

const LocalStatisticsKernels LocalStatisticsKernels::kSse2 = {ComputeSse2};

}  // namespace kiv
