// Block clarity scores; weak foreground candidates are cleared.
#include "quality/orientation/score_block_clarity.h"

#include <algorithm>
#include <cstring>

#include "quality/orientation/score_block_clarity_kernels.h"

namespace kiv {

void FourByFourSumsPlain(const uint8_t* strength, int w2, int cy0, int from, int count, int* sums) {
  const uint8_t* rows = strength + static_cast<size_t>(cy0) * w2;
  for (int bx = from; bx < count; ++bx) {
    int sum = 0;
    for (int r = 0; r < 4; ++r) {
      const uint8_t* p = rows + static_cast<size_t>(r) * w2 + 4 * static_cast<size_t>(bx);
      sum += p[0] + p[1] + p[2] + p[3];
    }
    sums[bx] = sum;
  }
}

namespace {

void FourByFourSumsWholeRowPlain(const uint8_t* strength, int w2, int cy0, int count, int* sums) {
  FourByFourSumsPlain(strength, w2, cy0, 0, count, sums);
}

// The sum of the cells of block (bx, by), h x h cells; cells outside the half plane (only for
// other block sizes than the estimator's) add nothing.
int BlockSum(ConstPlaneView meanStrength, int h, int bx, int by) {
  int sum = 0;
  for (int cy = by * h; cy < by * h + h && cy < meanStrength.height; ++cy) {
    const uint8_t* row = meanStrength.data + static_cast<size_t>(cy) * meanStrength.width;
    for (int cx = bx * h; cx < bx * h + h && cx < meanStrength.width; ++cx) sum += row[cx];
  }
  return sum;
}

}  // namespace

const BlockClarityKernels BlockClarityKernels::kPlain = {FourByFourSumsWholeRowPlain};

void ScoreBlockClarity(ConstPlaneView meanStrength, int blockSize, PlaneView clarity,
                       PlaneView foreground) {
  const int w2 = meanStrength.width, h2 = meanStrength.height;
  const int bw = clarity.width, bh = clarity.height;
  const int s = blockSize;
  if (bw <= 0 || bh <= 0) return;
  std::memset(clarity.data, 0, static_cast<size_t>(bw) * bh);
  const int h = s / 2;
  if (h <= 0) return;
  // Blocks of 4 x 4 cells (the estimator's) inside the half plane go by chunks of a block row
  // through the kernels.
  const bool four = h == 4 && 4LL * bw <= w2;
  const auto fourByFourSums = KernelsFor<BlockClarityKernels>(CurrentVectorLevel()).fourByFourSums;
  constexpr int kChunk = 64;
  int sums[kChunk];
  for (int by = 0; by < bh; ++by) {
    const bool inside = four && 4LL * by + 4 <= h2;
    for (int bx0 = 0; bx0 < bw; bx0 += kChunk) {
      const int count = std::min(kChunk, bw - bx0);
      if (inside) {
        fourByFourSums(meanStrength.data + 4 * static_cast<size_t>(bx0), w2, 4 * by, count, sums);
      } else {
        for (int k = 0; k < count; ++k) sums[k] = BlockSum(meanStrength, h, bx0 + k, by);
      }
      for (int k = 0; k < count; ++k) {
        const int strength = sums[k] / (h * h);
        int f = ((255 - strength) * 100) / 220;
        if (f > 100) f = 100;
        const size_t i = static_cast<size_t>(by) * bw + bx0 + k;
        clarity.data[i] = static_cast<uint8_t>(static_cast<int>(f * 2.55));
        if (foreground.data[i] == 255 && f <= 10) foreground.data[i] = 0;
      }
    }
  }
}

}  // namespace kiv
