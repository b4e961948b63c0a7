// Window average of the usable strengths, flagging directions where too few are usable.
#include "quality/core/smooth_strength.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

constexpr int kUsableBelow = 220;

// col[2x] counts the usable cells of column x over the window's rows, col[2x + 1] sums them.
template <typename T>
void AddRow(T* col, const uint8_t* row, int w2, int sign) {
  for (int x = 0; x < w2; ++x) {
    if (row[x] < kUsableBelow) {
      col[2 * x] += sign;
      col[2 * x + 1] += sign * static_cast<T>(row[x]);
    }
  }
}

template <typename T>
void Smooth(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius, long long needed,
            uint8_t* out, T* col) {
  std::fill(col, col + 2 * static_cast<size_t>(w2), T(0));
  for (int y = 0; y <= std::min(h2 - 1, radius); ++y) AddRow(col, strength + static_cast<size_t>(y) * w2, w2, 1);
  for (int y = 0; y < h2; ++y) {
    if (y > 0) {
      if (y + radius < h2) AddRow(col, strength + static_cast<size_t>(y + radius) * w2, w2, 1);
      if (y - radius - 1 >= 0) AddRow(col, strength + static_cast<size_t>(y - radius - 1) * w2, w2, -1);
    }
    T n = 0;
    T s = 0;
    for (int x = 0; x <= std::min(w2 - 1, radius); ++x) {
      n += col[2 * x];
      s += col[2 * x + 1];
    }
    const size_t rowStart = static_cast<size_t>(y) * w2;
    uint8_t* o = out + rowStart;
    uint8_t* dir = direction + rowStart;
    for (int x = 0; x < w2; ++x) {
      // n = 0 can pass the test only for a radius of 0; it is treated like too few cells
      // rather than divided by.
      if (n < needed || n == 0) {
        o[x] = 254;
        dir[x] |= 0x80;
      } else {
        o[x] = static_cast<uint8_t>(s / n);
      }
      if (x + 1 + radius < w2) {
        n += col[2 * (x + 1 + radius)];
        s += col[2 * (x + 1 + radius) + 1];
      }
      if (x - radius >= 0) {
        n -= col[2 * (x - radius)];
        s -= col[2 * (x - radius) + 1];
      }
    }
  }
  std::memcpy(strength, out, static_cast<size_t>(w2) * h2);
}

size_t OutBytes(int w2, int h2) {
  return (static_cast<size_t>(w2) * h2 + 7) & ~static_cast<size_t>(7);
}

}  // namespace

size_t SmoothStrengthScratchSize(int w2, int h2, int radius) {
  (void)radius;
  if (w2 <= 0 || h2 <= 0) return 1;
  return OutBytes(w2, h2) + 2 * sizeof(long long) * static_cast<size_t>(w2);
}

void SmoothStrength(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                    void* scratch) {
  if (w2 <= 0 || h2 <= 0) return;
  // Beyond 2^20 every threshold below already exceeds any window's values.
  radius = std::max(0, std::min(radius, 1 << 20));
  // A cell needs usable strengths in 75 % of the full (unclipped) window.
  long long side = 2LL * radius + 1;
  const long long needed = (side * side * 75) / 100;
  // A radius beyond the plane clips to the same window.
  radius = std::min(radius, std::max(w2, h2));
  side = 2LL * radius + 1;
  uint8_t* out = static_cast<uint8_t*>(scratch);
  void* col = out + OutBytes(w2, h2);
  const long long largest = 219LL * std::min<long long>(side, w2) * std::min<long long>(side, h2);
  if (largest <= 0x7fffffffLL) {
    Smooth(direction, strength, w2, h2, radius, needed, out, static_cast<int*>(col));
  } else {
    Smooth(direction, strength, w2, h2, radius, needed, out, static_cast<long long*>(col));
  }
}

}  // namespace kiv
