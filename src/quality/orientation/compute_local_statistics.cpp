// Local mean and local mean absolute deviation with running sums.
#include "quality/orientation/compute_local_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quality/foundation/window_extent.h"
#include "quality/orientation/compute_local_statistics_kernels.h"

namespace kiv {
namespace {

// Exact truncating division of a window sum a (at most 255 x d) by a window area d through one
// multiplication: with M = ceil(2^55 / d) and e = M d - 2^55 < d, floor(a M / 2^55) equals a / d
// whenever a e < 2^55, which 255 d^2 < 2^55 guarantees (d up to 2^23). a M stays below 2^63.
constexpr int kShift = 55;
constexpr long long kLargestFastArea = 1LL << 23;

inline uint64_t Reciprocal(long long d) {
  return ((uint64_t(1) << kShift) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
}

// Window averages of a per-pixel value: col[x] holds the sum of the value over the rows of the
// current window, s the sum of col over the columns of the window. addRow(col, y, sign) adds
// (sign 1) or removes (sign -1) row y of the value to col.
template <typename T, typename AddRow>
void WindowAverages(uint8_t* out, int width, int height, int radius, T* col, AddRow addRow) {
  std::fill(col, col + width, T(0));
  for (int y = 0; y <= std::min(height - 1, radius); ++y) addRow(col, y, 1);
  // Columns whose window is not clipped horizontally: radius .. width - 1 - radius.
  const int middleBegin = std::min(radius, width);
  const int middleEnd = std::max(middleBegin, width - radius);
  for (int y = 0; y < height; ++y) {
    if (y > 0) {
      if (y + radius < height) addRow(col, y + radius, 1);
      if (y - radius - 1 >= 0) addRow(col, y - radius - 1, -1);
    }
    const long long rows = std::min(height - 1, y + radius) - std::max(0, y - radius) + 1;
    T s = 0;
    for (int x = 0; x <= std::min(width - 1, radius); ++x) s += col[x];
    uint8_t* o = out + static_cast<size_t>(y) * width;
    // Clipped windows at both ends of the row; the sum is kept in a local so that the byte
    // stores cannot force it through memory.
    auto clipped = [&](int x, T sum) {
      const int cols = std::min(width - 1, x + radius) - std::max(0, x - radius) + 1;
      o[x] = static_cast<uint8_t>(sum / static_cast<T>(rows * cols));
      if (x + 1 + radius < width) sum += col[x + 1 + radius];
      if (x - radius >= 0) sum -= col[x - radius];
      return sum;
    };
    int x = 0;
    for (; x < middleBegin; ++x) s = clipped(x, s);
    const long long area = rows * (2LL * radius + 1);
    if (area <= kLargestFastArea) {
      const uint64_t m = Reciprocal(area);
      const T* enter = col + 1 + radius;
      const T* leave = col - radius;
      // The last middle column has no column entering on its right.
      const int fullEnd = std::min(middleEnd, width - 1 - radius);
      for (; x < fullEnd; ++x) {
        o[x] = static_cast<uint8_t>((static_cast<uint64_t>(s) * m) >> kShift);
        s += enter[x] - leave[x];
      }
    }
    for (; x < width; ++x) s = clipped(x, s);
  }
}

template <typename T>
void Compute(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
             int radius, T* col) {
  const size_t w = static_cast<size_t>(width);
  WindowAverages(mean, width, height, radius, col, [&](T* c, int y, int sign) {
    const uint8_t* row = image + y * w;
    if (sign > 0) {
      for (int x = 0; x < width; ++x) c[x] += row[x];
    } else {
      for (int x = 0; x < width; ++x) c[x] -= row[x];
    }
  });
  // Each window pixel contributes its distance from its own local mean.
  WindowAverages(deviation, width, height, radius, col, [&](T* c, int y, int sign) {
    const uint8_t* row = image + y * w;
    const uint8_t* m = mean + y * w;
    if (sign > 0) {
      for (int x = 0; x < width; ++x) c[x] += row[x] > m[x] ? row[x] - m[x] : m[x] - row[x];
    } else {
      for (int x = 0; x < width; ++x) c[x] -= row[x] > m[x] ? row[x] - m[x] : m[x] - row[x];
    }
  });
}

}  // namespace

size_t LocalStatisticsPaddedColumns(int width, int height) {
  // The effective radius never exceeds max(width, height).
  return static_cast<size_t>(width) + 2 * (static_cast<size_t>(std::max(width, height)) + 1);
}

size_t LocalStatisticsColumnBytes(int width, int height) {
  return (2 * LocalStatisticsPaddedColumns(width, height) + 15) & ~static_cast<size_t>(15);
}

void FillLocalStatisticsAreas(float* area, int width, int radius, int rows, bool reciprocals) {
  auto valueOf = [&](int columns) {
    const int d = rows * columns;  // below 2^24: exact as a float
    float value = static_cast<float>(d);
    if (reciprocals) {
      value = 1.0f / value;
      // The product of a float and d (below 2^15) is exact as a double.
      if (static_cast<double>(value) * d < 1.0) value = std::nextafter(value, 2.0f);
    }
    return value;
  };
  auto columnsOf = [&](int x) {
    return std::min(width - 1, x + radius) - std::max(0, x - radius) + 1;
  };
  // Windows are clipped on the left below x = radius and on the right from width - radius on;
  // the others share the full window's area.
  const int left = std::min(radius, width);
  const int right = std::max(left, width - radius);
  for (int x = 0; x < left; ++x) area[x] = valueOf(columnsOf(x));
  if (left < right) std::fill(area + left, area + right, valueOf(2 * radius + 1));
  for (int x = right; x < width; ++x) area[x] = valueOf(columnsOf(x));
}

size_t ComputeLocalStatisticsScratchSize(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  const size_t plain = sizeof(long long) * static_cast<size_t>(width);
  const size_t vector =
      LocalStatisticsColumnBytes(width, height) + 2 * sizeof(float) * static_cast<size_t>(width);
  return std::max(plain, vector);
}

namespace {

void ComputePlain(uint8_t* mean, uint8_t* deviation, const uint8_t* image, int width, int height,
                  int radius, void* scratch) {
  if (255LL * LargestWindowCells(width, height, radius) <= 0x7fffffffLL) {
    Compute(mean, deviation, image, width, height, radius, static_cast<int*>(scratch));
  } else {
    Compute(mean, deviation, image, width, height, radius, static_cast<long long*>(scratch));
  }
}

}  // namespace

const LocalStatisticsKernels LocalStatisticsKernels::kPlain = {ComputePlain};

void ComputeLocalStatistics(ConstPlaneView image, int radius, PlaneView mean, PlaneView deviation,
                            void* scratch) {
  const int width = image.width, height = image.height;
  if (width <= 0 || height <= 0) return;
  // A radius beyond the image clips to the same window.
  radius = EffectiveRadius(width, height, radius);
  KernelsFor<LocalStatisticsKernels>(CurrentVectorLevel())
      .compute(mean.data, deviation.data, image.data, width, height, radius, scratch);
}

}  // namespace kiv
