// The packed column sums of the strength smoothing's vector kernels (internal to
// smooth_strength_sse2.cpp and _avx2.cpp): each column holds the sum of its usable strengths in
// the low 16 bits and their count in the high 16 bits, so that one running sum serves both while
// the window's sum and count stay below 2^16. The window sums along a row are prefix sums of the
// column changes, several cells at a time, and the averages float divisions (exact: for integers
// a and n with a + n below 2^24 the rounded float quotient truncates to a / n). Here: the scalar
// cells the vectors leave at a row's end, and the entry that takes the plain kernel where the
// packed sums would overflow.
#pragma once

#include <cstdint>
#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/window_extent.h"
#include "quality/orientation/smooth_strength.h"
#include "quality/orientation/smooth_strength_kernels.h"

namespace kiv {
// Internal linkage: the AVX2 file compiles these with AVX2 enabled.
namespace {

constexpr int kUsableBelow = kUsableStrengthBelow;

inline bool PackedSumsFit(int w2, int h2, int radius) {
  return (kUsableBelow - 1) * LargestWindowCells(w2, h2, radius) <= 0xFFFF;
}

// Adds (sign 1) or removes (sign -1) the strengths row[from .. w2 - 1] to the packed column sums.
inline void AddPackedCells(uint32_t* col, const uint8_t* row, int from, int w2, int sign) {
  for (int x = from; x < w2; ++x) {
    const uint32_t packed = row[x] < kUsableBelow ? row[x] + (1u << 16) : 0u;
    col[x] = sign > 0 ? col[x] + packed : col[x] - packed;
  }
}

// The averages of cells x .. w2 - 1 of a row (o: their strengths, dir: their direction codes)
// from the packed window sum of cell x and the column sums entering and leaving each window.
inline void FinishPackedRow(uint8_t* o, uint8_t* dir, const uint32_t* enter, const uint32_t* leave,
                            uint32_t packed, int x, int w2, int needed) {
  for (; x < w2; ++x) {
    const int n = static_cast<int>(packed >> 16), s = static_cast<int>(packed & 0xFFFF);
    if (n < needed || n == 0) {
      o[x] = kNoUsableStrength;
      dir[x] |= kBackgroundFlag;
    } else {
      o[x] = static_cast<uint8_t>(s / n);
    }
    packed += enter[x] - leave[x];
  }
}

// The vector smoothing into out with the packed sums in scratch.
using PackedSmoothing = void (*)(uint8_t* direction, const uint8_t* strength, int w2, int h2,
                                 int radius, int needed, uint8_t* out, uint8_t* scratch);

// A kernel's entry: the vector smoothing where the packed sums fit, else the plain kernel.
inline void SmoothWithPackedSums(PackedSmoothing smoothing, uint8_t* direction, uint8_t* strength,
                                 int w2, int h2, int radius, long long needed, uint8_t* out,
                                 void* columns) {
  if (!PackedSumsFit(w2, h2, radius) || needed > 0x7fffffffLL) {
    SmoothStrengthKernels::kPlain.smooth(direction, strength, w2, h2, radius, needed, out, columns);
    return;
  }
  smoothing(direction, strength, w2, h2, radius, static_cast<int>(needed), out,
            static_cast<uint8_t*>(columns));
  std::memcpy(strength, out, static_cast<size_t>(w2) * h2);
}

}  // namespace
}  // namespace kiv
