// Direction code and strength per half-scale cell from window sums of directional differences.
#include "quality/orientation/estimate_window_directions.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/window_extent.h"
#include "quality/orientation/estimate_window_directions_kernels.h"

namespace kiv {
namespace {

// Adds row qy of the differences to the column sums (sign 1) or removes it (sign -1); only
// the columns 1 .. w2 - 2 and cells that are not background contribute.
template <typename T>
void AddRow(T* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
            int sign) {
  const uint8_t* rec = differences + 4 * static_cast<size_t>(qy) * w2;
  const uint8_t* cls = halfClass + static_cast<size_t>(qy) * w2;
  for (int qx = 1; qx <= w2 - 2; ++qx) {
    const T keep = (cls[qx] & kBackgroundFlag) ? 0 : sign;
    const uint8_t* r = rec + 4 * qx;
    T* c = col + 4 * qx;
    c[0] += keep * r[0];
    c[1] += keep * r[1];
    c[2] += keep * r[2];
    c[3] += keep * r[3];
  }
}

struct CellResult {
  int code;
  int strength;
};

// Direction code and strength of one cell from its window sums.
template <typename T>
inline CellResult Resolve(T s0, T s1, T s2, T s3, long long flatLimit) {
  // The diagonal sums are scaled by 91 / 128 for the longer diagonal step.
  const T d0 = s0, d1 = (s1 * 91) / 128, d2 = s2, d3 = (s3 * 91) / 128;
  const T m = std::max(std::max(d0, d1), std::max(d2, d3));
  // Cyclically adjacent pairs in the order of comparison, (d1, d2), (d2, d3), (d3, d0), (d0, d1);
  // the first strictly smallest sum wins. For the pair (a, b), cn and e follow it in cyclic order.
  // Written as selections so that the compiler can avoid branches.
  T a = d1, b = d2, cn = d3, e = d0;
  int base = 45;
  T best = d1 + d2;
  auto takeIfSmaller = [&](T pairA, T pairB, T pairCn, T pairE, int pairBase) {
    const bool smaller = pairA + pairB < best;
    best = smaller ? pairA + pairB : best;
    a = smaller ? pairA : a;
    b = smaller ? pairB : b;
    cn = smaller ? pairCn : cn;
    e = smaller ? pairE : e;
    base = smaller ? pairBase : base;
  };
  takeIfSmaller(d2, d3, d0, d1, 75);
  takeIfSmaller(d3, d0, d1, d2, 105);
  takeIfSmaller(d0, d1, d2, d3, 15);
  CellResult r;
  const T den = a + b + cn + e - 4 * m;  // never positive
  if (den == 0) {
    r.code = kNoDirection;
    r.strength = kNoUsableStrength;
  } else {
    const T j = (15 * (3 * (cn - e) - a + b)) / den;
    const int code = base + static_cast<int>(j);
    r.code = code == kDirectionSteps ? 0 : code;
    // a becomes the smaller difference of the pair and cn the one perpendicular to it.
    const bool swap = b < a;
    a = swap ? b : a;
    cn = swap ? e : cn;
    const T k = ((cn - a) * (15 - (j < 0 ? -j : j))) / 30;
    a = a < k ? 0 : a - k;
    r.strength = cn + k == 0 ? kNoUsableStrength : static_cast<int>((a * 254) / (cn + k));
  }
  if (m <= flatLimit) r.strength = kNoUsableStrength;
  return r;
}

// With int sums the rows go through the kernels of the process's vector level, with long long
// sums (large windows) cell by cell.
template <typename T>
void Estimate(const uint8_t* differences, uint8_t* strength, uint8_t* direction,
              const uint8_t* halfClass, int w2, int h2, int radius, long long flatLimit, T* scratch,
              const WindowDirectionKernels& kernels) {
  auto addRow = [&](T* col, int qy, int sign) {
    if constexpr (std::is_same_v<T, int>) {
      kernels.addRow(col, differences, halfClass, w2, qy, sign);
    } else {
      AddRow(col, differences, halfClass, w2, qy, sign);
    }
  };
  // Column sums with radius + 1 zero columns on each side, so that the window can slide over
  // the row without bounds tests; the plane's columns 0 and w2 - 1 stay 0 as well.
  const int pad = radius + 1;
  const size_t columns = 4 * (static_cast<size_t>(w2) + 2 * pad);
  std::fill(scratch, scratch + columns, T(0));
  T* col = scratch + 4 * pad;
  // With int sums, the window sums of a row go to four int rows after the column sums and are
  // resolved together.
  int* rowSums = reinterpret_cast<int*>(scratch + columns);
  const bool byRow = sizeof(T) == sizeof(int);
  // Whether every value the resolution forms stays below 2^24 / 4 (window sums below
  // 2^24 / 300), so that its divisions can go through floats.
  const bool single = 255LL * LargestWindowCells(w2, h2, radius) * 300 < (1LL << 24);
  for (int qy = 1; qy <= std::min(h2 - 2, radius); ++qy) addRow(col, qy, 1);
  for (int hy = 0; hy < h2; ++hy) {
    if (hy > 0) {
      const int enter = hy + radius;
      const int leave = hy - radius - 1;
      const bool entering = enter >= 1 && enter <= h2 - 2;
      const bool leaving = leave >= 1 && leave <= h2 - 2;
      if constexpr (std::is_same_v<T, int>) {
        if (entering && leaving) {
          kernels.moveRows(col, differences, halfClass, w2, enter, leave);
        } else if (entering) {
          addRow(col, enter, 1);
        } else if (leaving) {
          addRow(col, leave, -1);
        }
      } else {
        if (entering) addRow(col, enter, 1);
        if (leaving) addRow(col, leave, -1);
      }
    }
    T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int qx = -radius; qx <= radius; ++qx) {  // the window of column 0
      s0 += col[4 * qx];
      s1 += col[4 * qx + 1];
      s2 += col[4 * qx + 2];
      s3 += col[4 * qx + 3];
    }
    const size_t rowStart = static_cast<size_t>(hy) * w2;
    const uint8_t* cls = halfClass + rowStart;
    uint8_t* dir = direction + rowStart;
    uint8_t* str = strength + rowStart;
    const T* enter = col + 4 * (radius + 1);
    const T* leave = col - 4 * radius;
    if (byRow) {
      kernels.slideResolveRow(reinterpret_cast<const int*>(col), rowSums, cls, dir, str, w2, radius,
                              flatLimit, single);
      continue;
    }
    for (int hx = 0; hx < w2; ++hx) {
      if (cls[hx] & kBackgroundFlag) {
        dir[hx] |= kBackgroundFlag;
        str[hx] = cls[hx] == 255 ? 255 : kNoUsableStrength;
      } else {
        const CellResult r = Resolve(s0, s1, s2, s3, flatLimit);
        dir[hx] = static_cast<uint8_t>(r.code);
        str[hx] = static_cast<uint8_t>(r.strength);
      }
      const T* in = enter + 4 * hx;
      const T* out = leave + 4 * hx;
      s0 += in[0] - out[0];
      s1 += in[1] - out[1];
      s2 += in[2] - out[2];
      s3 += in[3] - out[3];
    }
  }
}

// Whether the window sums and the products formed from them fit in 32 bits.
bool FitsInt32(int w2, int h2, int radius) {
  return 255LL * LargestWindowCells(w2, h2, radius) * 300 < 0x7fffffffLL;
}

void AddDifferenceRowPlain(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                           int qy, int sign) {
  AddRow(col, differences, halfClass, w2, qy, sign);
}

void MoveDifferenceRowsPlain(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                             int enter, int leave) {
  AddRow(col, differences, halfClass, w2, enter, 1);
  AddRow(col, differences, halfClass, w2, leave, -1);
}

// The window of cell x covers the columns x - radius .. x + radius.
void SlideWindowRowPlain(const int* col, int* sums, int w2, int radius) {
  int s[4] = {0, 0, 0, 0};
  for (int qx = -radius; qx <= radius; ++qx) {
    for (int k = 0; k < 4; ++k) s[k] += col[4 * qx + k];
  }
  const int* enter = col + 4 * (radius + 1);
  const int* leave = col - 4 * radius;
  for (int x = 0; x < w2; ++x) {
    for (int k = 0; k < 4; ++k) {
      sums[4 * x + k] = s[k];
      s[k] += enter[4 * x + k] - leave[4 * x + k];
    }
  }
}

}  // namespace

void ResolveDirectionRowPlain(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                              int from, int w2, long long flatLimit) {
  for (int x = from; x < w2; ++x) {
    if (cls[x] & kBackgroundFlag) {
      dir[x] |= kBackgroundFlag;
      str[x] = cls[x] == 255 ? 255 : kNoUsableStrength;
    } else {
      const int* c = sums + 4 * x;
      const CellResult r = Resolve(c[0], c[1], c[2], c[3], flatLimit);
      dir[x] = static_cast<uint8_t>(r.code);
      str[x] = static_cast<uint8_t>(r.strength);
    }
  }
}

namespace {

void ResolveWholeRowPlain(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str, int w2,
                          long long flatLimit, bool single) {
  (void)single;
  ResolveDirectionRowPlain(sums, cls, dir, str, 0, w2, flatLimit);
}

void SlideResolveRowPlain(const int* col, int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                          int w2, int radius, long long flatLimit, bool single) {
  SlideWindowRowPlain(col, sums, w2, radius);
  ResolveWholeRowPlain(sums, cls, dir, str, w2, flatLimit, single);
}

}  // namespace

const WindowDirectionKernels WindowDirectionKernels::kPlain = {
    AddDifferenceRowPlain, MoveDifferenceRowsPlain, SlideWindowRowPlain, ResolveWholeRowPlain,
    SlideResolveRowPlain};

size_t EstimateWindowDirectionsScratchSize(int w2, int h2, int radius) {
  if (w2 <= 0 || h2 <= 0) return 1;
  const int r = EffectiveRadius(w2, h2, radius);
  // Column sums (four per column, padded), then four rows of int window sums.
  return 4 * sizeof(long long) * (static_cast<size_t>(w2) + 2 * (static_cast<size_t>(r) + 1)) +
         4 * sizeof(int) * static_cast<size_t>(w2);
}

void EstimateWindowDirections(const uint8_t* differences, ConstPlaneView halfClass, int radius,
                              PlaneView direction, PlaneView strength, void* scratch) {
  const int w2 = halfClass.width, h2 = halfClass.height;
  if (w2 <= 0 || h2 <= 0) return;
  // Beyond 2^20 every threshold below already exceeds any window's values.
  radius = std::max(0, std::min(radius, 1 << 20));
  // A window with no dominant difference above 9 per cell is flat.
  const long long side = 2LL * radius + 1;
  const long long flatLimit = 9 * side * side;
  radius = EffectiveRadius(w2, h2, radius);
  const WindowDirectionKernels& kernels = KernelsFor<WindowDirectionKernels>(CurrentVectorLevel());
  if (FitsInt32(w2, h2, radius)) {
    Estimate(differences, strength.data, direction.data, halfClass.data, w2, h2, radius, flatLimit,
             static_cast<int*>(scratch), kernels);
  } else {
    Estimate(differences, strength.data, direction.data, halfClass.data, w2, h2, radius, flatLimit,
             static_cast<long long*>(scratch), kernels);
  }
}

}  // namespace kiv
