// The row kernels of the singular point search (internal to find_singular_points*.cpp and its
// tests): the direction variation of the inner blocks of a row and the Poincare indices of the
// blocks of a row, plain in find_singular_points.cpp, SSE2 beside it; both give the same bytes.
#pragma once

#include <cstdint>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference.h"
#include "support/vector_dispatch.h"

namespace kiv {

// variationRow: out[x] for begin <= x < end (1 <= begin, end <= width - 1 of rows up, row and
// down, the block rows above, at and below): the mean folded difference of a code row[x] to the
// codes among its 8 neighbours, 0 when row[x] is no code or has no code around it.
// ringIndices: index[x - begin] for begin <= x < end (2 <= begin, end <= width - 2 of the five
// block rows rows[0 .. 4], the middle one the blocks' row): 0 unless the 5 x 5 neighbourhood
// without its corners holds codes only, then the Poincare index of the 12-ring, or of the 8-ring
// when that is 0.
struct SingularScanKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kSse2;
  // The tables of the levels, each defined in its level's file.
  static const SingularScanKernels kPlain, kSse2;
  void (*variationRow)(const uint8_t* up, const uint8_t* row, const uint8_t* down, int begin,
                       int end, uint8_t* out);
  void (*ringIndices)(const uint8_t* const* rows, int begin, int end, int8_t* index);
};

// Helpers have internal linkage: each vector level's file compiles its own copy.
namespace {

// sum / n for 1 <= n <= 8 and 0 <= sum <= 8 x 60 (a sum of folded differences) as
// (sum x kVariationReciprocals[n]) >> 16, exact over that range (checked below).
constexpr uint32_t kVariationReciprocals[9] = {0,     65536, 32768, 21846, 16384,
                                               13108, 10923, 9363,  8192};

constexpr bool VariationReciprocalsExact() {
  for (uint32_t n = 1; n <= 8; ++n)
    for (uint32_t sum = 0; sum <= 8 * 60; ++sum)
      if (((sum * kVariationReciprocals[n]) >> 16) != sum / n) return false;
  return true;
}
static_assert(VariationReciprocalsExact(), "the reciprocals must divide every sum exactly");

// The mean folded difference of code c to the codes among around[0 .. 7] (0 without any).
inline int MeanVariation(int c, const int* around) {
  int sum = 0, n = 0;
  for (int i = 0; i < 8; ++i) {
    const int v = around[i];
    const bool valid = v < kDirectionSteps;
    sum += valid ? FoldedDirectionDifference(c, v) : 0;
    n += valid;
  }
  return int((uint32_t(sum) * kVariationReciprocals[n]) >> 16);
}

inline uint8_t BlockVariation(const uint8_t* up, const uint8_t* row, const uint8_t* down, int x) {
  const int c = row[x];
  const int around[8] = {up[x - 1],  up[x],       up[x + 1], row[x - 1],
                         row[x + 1], down[x - 1], down[x],   down[x + 1]};
  return uint8_t(c < kDirectionSteps ? MeanVariation(c, around) : 0);
}

// The Poincare index of a ring of codes all below 120. The lifted step from one code to the next
// is then their difference folded into (-60, 60), which needs no lifted previous code; a
// difference of 60 either way is the tie of two neighbours 90 degrees apart (index 0).
inline int ValidRingIndex(int n, const uint8_t* ring) {
  int sum = 0, ties = 0;
  int prev = ring[n - 1];
  for (int i = 0; i < n; ++i) {
    const int k = ring[i];
    int d = k - prev;
    d += d > 60 ? -kDirectionSteps : d < -60 ? kDirectionSteps : 0;
    ties |= (d == 60) | (d == -60);
    sum += d;
    prev = k;
  }
  return ties != 0 ? 0 : sum / kDirectionSteps;
}

// ringIndices for one block x.
inline int BlockRingIndex(const uint8_t* const* rows, int x) {
  const uint8_t* r0 = rows[0] + x;
  const uint8_t* r1 = rows[1] + x;
  const uint8_t* r2 = rows[2] + x;
  const uint8_t* r3 = rows[3] + x;
  const uint8_t* r4 = rows[4] + x;
  int invalid = 0;
  for (int dx = -1; dx <= 1; ++dx)
    invalid |= (r0[dx] >= kDirectionSteps) | (r4[dx] >= kDirectionSteps);
  for (int dx = -2; dx <= 2; ++dx)
    invalid |=
        (r1[dx] >= kDirectionSteps) | (r2[dx] >= kDirectionSteps) | (r3[dx] >= kDirectionSteps);
  if (invalid != 0) return 0;
  const uint8_t ring12[12] = {r0[-1], r0[0], r0[1],  r1[2],  r2[2],  r3[2],
                              r4[1],  r4[0], r4[-1], r3[-2], r2[-2], r1[-2]};
  const int index = ValidRingIndex(12, ring12);
  if (index != 0) return index;
  const uint8_t ring8[8] = {r1[-1], r1[0], r1[1], r2[1], r3[1], r3[0], r3[-1], r2[-1]};
  return ValidRingIndex(8, ring8);
}

}  // namespace
}  // namespace kiv
