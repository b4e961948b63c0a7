// Window average of the usable strengths, flagging directions where too few are usable.
#include "quality/orientation/smooth_strength.h"
#include "quality/foundation/direction_codes.h"

#include <algorithm>
#include <cstring>

#include "quality/foundation/window_extent.h"
#include "quality/orientation/smooth_strength_kernels.h"

namespace kiv {
namespace {

constexpr int kUsableBelow = kUsableStrengthBelow;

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
  for (int y = 0; y <= std::min(h2 - 1, radius); ++y)
    AddRow(col, strength + static_cast<size_t>(y) * w2, w2, 1);
  for (int y = 0; y < h2; ++y) {
    if (y > 0) {
      if (y + radius < h2) AddRow(col, strength + static_cast<size_t>(y + radius) * w2, w2, 1);
      if (y - radius - 1 >= 0)
        AddRow(col, strength + static_cast<size_t>(y - radius - 1) * w2, w2, -1);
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
        o[x] = kNoUsableStrength;
        dir[x] |= kBackgroundFlag;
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

}  // namespace

// The radius the windows effectively have: beyond the plane they clip to the same cells.

size_t SmoothStrengthScratchSize(int w2, int h2, int radius) {
  if (w2 <= 0 || h2 <= 0) return 1;
  const size_t r = static_cast<size_t>(EffectiveRadius(w2, h2, radius));
  const size_t plain = 2 * sizeof(long long) * (static_cast<size_t>(w2) + 2 * (r + 1));
  const size_t vector = 4 * (static_cast<size_t>(w2) + 2 * (r + 1));  // packed 32-bit columns
  return OutBytes(w2, h2) + std::max(plain, vector);
}

namespace {

void SmoothPlain(uint8_t* direction, uint8_t* strength, int w2, int h2, int radius,
                 long long needed, uint8_t* out, void* columns) {
  if ((kUsableBelow - 1) * LargestWindowCells(w2, h2, radius) <= 0x7fffffffLL) {
    Smooth(direction, strength, w2, h2, radius, needed, out, static_cast<int*>(columns));
  } else {
    Smooth(direction, strength, w2, h2, radius, needed, out, static_cast<long long*>(columns));
  }
}

}  // namespace

const SmoothStrengthKernels SmoothStrengthKernels::kPlain = {SmoothPlain};

void SmoothStrength(int radius, PlaneView strength, PlaneView direction, void* scratch) {
  const int w2 = strength.width, h2 = strength.height;
  if (w2 <= 0 || h2 <= 0) return;
  // Beyond 2^20 every threshold below already exceeds any window's values.
  radius = std::max(0, std::min(radius, 1 << 20));
  // A cell needs usable strengths in 75 % of the full (unclipped) window.
  const long long side = 2LL * radius + 1;
  const long long needed = (side * side * 75) / 100;
  radius = EffectiveRadius(w2, h2, radius);
  uint8_t* out = static_cast<uint8_t*>(scratch);
  KernelsFor<SmoothStrengthKernels>(CurrentVectorLevel())
      .smooth(direction.data, strength.data, w2, h2, radius, needed, out, out + OutBytes(w2, h2));
}

}  // namespace kiv
