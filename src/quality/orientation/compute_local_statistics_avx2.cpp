// The AVX2 kernel of the local statistics: column sums in 16-bit lanes 32 pixels at a time, window
// sums along the row eight at a time, and the divisions by the window area as multiplications by
// float reciprocals that truncate exactly (see the kernels' header).
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "quality/foundation/sse2_helpers.h"
#include "quality/orientation/compute_local_statistics_kernels.h"
#include "quality/orientation/window_sums_avx2.h"

namespace kiv {
namespace {

inline __m256i Load32(const void* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store32(void* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Image row (deviations: |image - mean| of the row, mean given) added to (sign 1) or removed from
// (sign -1) the column sums.
void AddRowToColumns(uint16_t* col, const uint8_t* row, const uint8_t* mean, int width, int sign) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i v = Load32(row + x);
    if (mean != nullptr) {
      const __m256i m = Load32(mean + x);
      v = _mm256_or_si256(_mm256_subs_epu8(v, m), _mm256_subs_epu8(m, v));
    }
    const __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    const __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    const __m256i c0 = Load32(col + x), c1 = Load32(col + x + 16);
    if (sign > 0) {
      Store32(col + x, _mm256_add_epi16(c0, lo));
      Store32(col + x + 16, _mm256_add_epi16(c1, hi));
    } else {
      Store32(col + x, _mm256_sub_epi16(c0, lo));
      Store32(col + x + 16, _mm256_sub_epi16(c1, hi));
    }
  }
  for (; x < width; ++x) {
    const int v =
        mean == nullptr ? row[x] : (row[x] > mean[x] ? row[x] - mean[x] : mean[x] - row[x]);
    col[x] = static_cast<uint16_t>(sign > 0 ? col[x] + v : col[x] - v);
  }
}

// Row in (means inMean) added to and row out (means outMean) removed from the column sums in one
// pass (the 16-bit sums wrap alike either way).
void MoveRowsInColumns(uint16_t* col, const uint8_t* in, const uint8_t* inMean, const uint8_t* out,
                       const uint8_t* outMean, int width) {
  auto values = [](const uint8_t* row, const uint8_t* mean, int x) {
    __m256i v = Load32(row + x);
    if (mean != nullptr) {
      const __m256i m = Load32(mean + x);
      v = _mm256_or_si256(_mm256_subs_epu8(v, m), _mm256_subs_epu8(m, v));
    }
    return v;
  };
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i a = values(in, inMean, x), b = values(out, outMean, x);
    const __m256i changeLo = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(a)),
                                              _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
    const __m256i changeHi = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(a, 1)),
                                              _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
    Store32(col + x, _mm256_add_epi16(Load32(col + x), changeLo));
    Store32(col + x + 16, _mm256_add_epi16(Load32(col + x + 16), changeHi));
  }
  if (x < width) {
    AddRowToColumns(col + x, in + x, inMean == nullptr ? nullptr : inMean + x, width - x, 1);
    AddRowToColumns(col + x, out + x, outMean == nullptr ? nullptr : outMean + x, width - x, -1);
  }
}

// One pass: window averages of the image (mean null) or of its distances from the mean. columns
// holds the columns of each pixel's window; reciprocal receives the reciprocals of the current
// row's areas.
void Averages(uint8_t* out, const uint8_t* image, const uint8_t* mean, int width, int height,
              int radius, uint16_t* col, const int32_t* columns, float* reciprocal) {
  const size_t w = static_cast<size_t>(width);
  std::fill(col - radius - 1, col + width + radius + 1, uint16_t(0));
  auto addRow = [&](int y, int sign) {
    AddRowToColumns(col, image + y * w, mean == nullptr ? nullptr : mean + y * w, width, sign);
  };
  for (int y = 0; y <= std::min(height - 1, radius); ++y) addRow(y, 1);
  int areaRows = -1;
  const __m256i gather = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  for (int y = 0; y < height; ++y) {
    if (y > 0) {
      const bool entering = y + radius < height, leaving = y - radius - 1 >= 0;
      if (entering && leaving) {
        const size_t in = (y + radius) * w, out = (y - radius - 1) * w;
        MoveRowsInColumns(col, image + in, mean == nullptr ? nullptr : mean + in, image + out,
                          mean == nullptr ? nullptr : mean + out, width);
      } else if (entering) {
        addRow(y + radius, 1);
      } else if (leaving) {
        addRow(y - radius - 1, -1);
      }
    }
    const int rows = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
    if (rows != areaRows) {
      FillLocalStatisticsAreas(reciprocal, width, radius, rows, true);
      areaRows = rows;
    }
    int s = 0;
    for (int x = -radius; x <= radius; ++x) s += col[x];
    // Window sums eight at a time: the changes col[x + r + 1] - col[x - r] along the row are
    // summed up by prefix sums within the vector (each 128-bit half, then the low half's total
    // carried into the high one), on top of the sum of the window before them.
    const uint16_t* enter = col + radius + 1;
    const uint16_t* leave = col - radius;
    uint8_t* o = out + y * w;
    __m256i sum = _mm256_set1_epi32(s);
    // The quotients of the eight pixels from x on.
    auto eight = [&](int x) {
      const __m256i change = _mm256_sub_epi32(_mm256_cvtepu16_epi32(Load16(enter + x)),
                                              _mm256_cvtepu16_epi32(Load16(leave + x)));
      const __m256i sums = EightWindowSums(change, &sum);
      return _mm256_cvttps_epi32(
          _mm256_mul_ps(_mm256_cvtepi32_ps(sums), _mm256_loadu_ps(reciprocal + x)));
    };
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      const __m256i first = eight(x);
      const __m256i second = eight(x + 8);
      // Per 128-bit half four quotients of each, as bytes: gathered to the sixteen in order.
      const __m256i words = _mm256_packs_epi32(first, second);
      const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), gather);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm256_castsi256_si128(bytes));
    }
    for (; x + 8 <= width; x += 8) {
      const __m256i quotients = eight(x);
      const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(quotients),
                                            _mm256_extracti128_si256(quotients, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(words, words));
    }
    s = _mm_cvtsi128_si32(_mm256_castsi256_si128(sum));
    for (; x < width; ++x) {
      o[x] = static_cast<uint8_t>(s / (rows * columns[x]));
      s += enter[x] - leave[x];
    }
  }
}

void ComputeAvx2(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                 int radius, void* scratch) {
  if (!SixteenBitSumsExact(width, height, radius) ||
      LargestWindowCells(width, height, radius) > kLargestReciprocalArea) {
    LocalStatisticsKernels::kSse2.compute(mean, deviation, image, width, height, radius, scratch);
    return;
  }
  // The two 4-byte rows of the scratch hold the column counts and the reciprocals.
  const LocalStatisticsVectorScratch v =
      SplitLocalStatisticsScratch(scratch, width, height, radius);
  for (int x = 0; x < width; ++x) {
    v.columns[x] = std::min(width - 1, x + radius) - std::max(0, x - radius) + 1;
  }
  Averages(mean, image, nullptr, width, height, radius, v.col, v.columns, v.area);
  // Each window pixel contributes its distance from its own local mean.
  Averages(deviation, image, mean, width, height, radius, v.col, v.columns, v.area);
}

}  // namespace

const LocalStatisticsKernels LocalStatisticsKernels::kAvx2 = {ComputeAvx2};

}  // namespace kiv
