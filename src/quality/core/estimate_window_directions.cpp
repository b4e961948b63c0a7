// Direction code and strength per half-scale cell from window sums of directional differences.
#include "quality/core/estimate_window_directions.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

// Adds (sign 1) or removes (sign -1) row qy of the differences to the column sums; only the
// columns 1 .. w2 - 2 and cells that are not background contribute.
template <typename T>
void AddRow(T* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
            int sign) {
  const uint8_t* rec = differences + 4 * static_cast<size_t>(qy) * w2;
  const uint8_t* cls = halfClass + static_cast<size_t>(qy) * w2;
  for (int qx = 1; qx <= w2 - 2; ++qx) {
    if (cls[qx] & 0x80) continue;
    const uint8_t* r = rec + 4 * qx;
    T* c = col + 4 * qx;
    if (sign > 0) {
      c[0] += r[0];
      c[1] += r[1];
      c[2] += r[2];
      c[3] += r[3];
    } else {
      c[0] -= r[0];
      c[1] -= r[1];
      c[2] -= r[2];
      c[3] -= r[3];
    }
  }
}

// Direction byte and strength of one cell from its window sums.
template <typename T>
inline void Resolve(const T* s, long long flatLimit, uint8_t* direction, uint8_t* strength) {
  const T d[4] = {s[0], (s[1] * 91) / 128, s[2], (s[3] * 91) / 128};
  const T m = std::max(std::max(d[0], d[1]), std::max(d[2], d[3]));
  // Cyclically adjacent pairs (first, second) in the order of comparison; the first strictly
  // smallest sum wins. The two other differences follow the pair in cyclic order.
  static const int kFirst[4] = {1, 2, 3, 0};
  static const int kBase[4] = {45, 75, 105, 15};
  int chosen = 0;
  T best = d[1] + d[2];
  for (int p = 1; p < 4; ++p) {
    const T sum = d[kFirst[p]] + d[(kFirst[p] + 1) & 3];
    if (sum < best) {
      best = sum;
      chosen = p;
    }
  }
  const int f = kFirst[chosen];
  T a = d[f];
  const T b = d[(f + 1) & 3];
  T cn = d[(f + 2) & 3];
  const T e = d[(f + 3) & 3];
  const T den = a + b + cn + e - 4 * m;
  int code;
  int value;
  if (den == 0) {
    code = 127;
    value = 254;
  } else {
    const T j = (15 * (3 * (cn - e) - a + b)) / den;
    code = kBase[chosen] + static_cast<int>(j);
    if (code == 120) code = 0;
    if (b < a) {
      a = b;
      cn = e;
    }
    const T k = ((cn - a) * (15 - (j < 0 ? -j : j))) / 30;
    if (a < k) {
      a = 0;
    } else {
      a -= k;
    }
    value = cn + k == 0 ? 254 : static_cast<int>((a * 254) / (cn + k));
  }
  if (m <= flatLimit) value = 254;
  *direction = static_cast<uint8_t>(code);
  *strength = static_cast<uint8_t>(value);
}

template <typename T>
void Estimate(const uint8_t* differences, uint8_t* strength, uint8_t* direction,
              const uint8_t* halfClass, int w2, int h2, int radius, long long flatLimit, T* col) {
  std::fill(col, col + 4 * static_cast<size_t>(w2), T(0));
  for (int qy = 1; qy <= std::min(h2 - 2, radius); ++qy) AddRow(col, differences, halfClass, w2, qy, 1);
  for (int hy = 0; hy < h2; ++hy) {
    if (hy > 0) {
      const int enter = hy + radius;
      const int leave = hy - radius - 1;
      if (enter >= 1 && enter <= h2 - 2) AddRow(col, differences, halfClass, w2, enter, 1);
      if (leave >= 1 && leave <= h2 - 2) AddRow(col, differences, halfClass, w2, leave, -1);
    }
    // Columns 0 and w2 - 1 of col stay 0, so the window may run over them.
    T s[4] = {0, 0, 0, 0};
    for (int qx = 0; qx <= std::min(w2 - 1, radius); ++qx) {
      for (int c = 0; c < 4; ++c) s[c] += col[4 * qx + c];
    }
    const size_t rowStart = static_cast<size_t>(hy) * w2;
    const uint8_t* cls = halfClass + rowStart;
    uint8_t* dir = direction + rowStart;
    uint8_t* str = strength + rowStart;
    for (int hx = 0; hx < w2; ++hx) {
      if (cls[hx] & 0x80) {
        dir[hx] |= 0x80;
        str[hx] = cls[hx] == 255 ? 255 : 254;
      } else {
        Resolve(s, flatLimit, dir + hx, str + hx);
      }
      const int enter = hx + 1 + radius;
      const int leave = hx - radius;
      if (enter < w2) {
        for (int c = 0; c < 4; ++c) s[c] += col[4 * enter + c];
      }
      if (leave >= 0) {
        for (int c = 0; c < 4; ++c) s[c] -= col[4 * leave + c];
      }
    }
  }
}

// Whether the window sums and the products formed from them fit in 32 bits.
bool FitsInt32(int w2, int h2, int radius) {
  const long long side = 2LL * radius + 1;
  const long long largest = 255LL * std::min<long long>(side, w2) * std::min<long long>(side, h2);
  return largest * 300 < 0x7fffffffLL;
}

}  // namespace

size_t EstimateWindowDirectionsScratchSize(int w2, int h2, int radius) {
  (void)h2;
  (void)radius;
  return w2 > 0 ? 4 * sizeof(long long) * static_cast<size_t>(w2) : 1;
}

void EstimateWindowDirections(const uint8_t* differences, uint8_t* strength, uint8_t* direction,
                              const uint8_t* halfClass, int w2, int h2, int radius, void* scratch) {
  if (w2 <= 0 || h2 <= 0) return;
  // Beyond 2^20 every threshold below already exceeds any window's values.
  radius = std::max(0, std::min(radius, 1 << 20));
  // A window with no dominant difference above 9 per cell is flat.
  const long long side = 2LL * radius + 1;
  const long long flatLimit = 9 * side * side;
  // A radius beyond the plane clips to the same window.
  radius = std::min(radius, std::max(w2, h2));
  if (FitsInt32(w2, h2, radius)) {
    Estimate(differences, strength, direction, halfClass, w2, h2, radius, flatLimit,
             static_cast<int*>(scratch));
  } else {
    Estimate(differences, strength, direction, halfClass, w2, h2, radius, flatLimit,
             static_cast<long long*>(scratch));
  }
}

}  // namespace kiv
