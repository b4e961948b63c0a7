// Block contrast scores and the first foreground candidates.
#include "quality/orientation/score_block_contrast.h"

#include <algorithm>
#include <cstring>

#include "quality/orientation/score_block_contrast_kernels.h"

namespace kiv {
namespace {

void EightWideSumsPlain(const uint8_t* work, int width, int y0, int y1, int count,
                        const long long* means, long long* sums) {
  const size_t w = static_cast<size_t>(width);
  for (int bx = 0; bx < count; ++bx) {
    const int m = means == nullptr ? 0 : static_cast<int>(means[bx]);
    const uint8_t* p = work + static_cast<size_t>(y0) * w + 8 * static_cast<size_t>(bx);
    long long sum = 0;
    for (int y = y0; y < y1; ++y, p += w) {
      for (int k = 0; k < 8; ++k) sum += m > p[k] ? m - p[k] : p[k] - m;
    }
    sums[bx] += sum;
  }
}

}  // namespace

const BlockContrastKernels BlockContrastKernels::kPlain = {EightWideSumsPlain};

size_t ScoreBlockContrastScratchSize(int bw, int bh) {
  (void)bh;
  return bw > 0 ? 2 * sizeof(long long) * static_cast<size_t>(bw) : 1;
}

void ScoreBlockContrast(ConstPlaneView work, int blockSize, PlaneView contrast,
                        PlaneView foreground, void* scratch) {
  const int width = work.width, height = work.height;
  const int bw = contrast.width, bh = contrast.height;
  const int s = blockSize;
  if (bw <= 0 || bh <= 0) return;
  std::memset(foreground.data, 0, static_cast<size_t>(bw) * bh);
  if (s <= 0) {
    std::memset(contrast.data, 0, static_cast<size_t>(bw) * bh);
    return;
  }
  long long* sums = static_cast<long long*>(scratch);
  long long* means = sums + bw;
  const long long area = static_cast<long long>(s) * s;  // also for a last block that collects more
  // The sums are never negative: for 8 x 8 blocks the division is a shift.
  auto perArea = [area](long long sum) { return area == 64 ? sum >> 6 : sum / area; };
  // The pixels beyond the last full block belong to the last block column and row.
  const int lastStart =
      static_cast<int>(std::min<long long>(static_cast<long long>(bw - 1) * s, width));
  // Full blocks lie inside the rows unless the block size exceeds width / bw (not with the
  // estimator's sizes); then they are clipped at the row's end.
  const bool eight = s == 8 && static_cast<long long>(bw) * s <= width;
  auto span = [&](int bx) { return std::max(0, std::min(s, width - bx * s)); };
  const auto eightWideSums = KernelsFor<BlockContrastKernels>(CurrentVectorLevel()).eightWideSums;
  for (int by = 0; by < bh; ++by) {
    const int y0 = std::min(by * s, height);
    const int y1 = by == bh - 1 ? height : std::min((by + 1) * s, height);
    std::fill(sums, sums + bw, 0LL);
    if (eight) eightWideSums(work.data, width, y0, y1, bw - 1, nullptr, sums);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = work.data + static_cast<size_t>(y) * width;
      for (int bx = 0; bx < (eight ? 0 : bw - 1); ++bx) {
        const uint8_t* p = row + static_cast<ptrdiff_t>(bx) * s;
        int sum = 0;
        if (eight) {
          for (int k = 0; k < 8; ++k) sum += p[k];
        } else {
          for (int k = 0, end = span(bx); k < end; ++k) sum += p[k];
        }
        sums[bx] += sum;
      }
      int sum = 0;
      for (int x = lastStart; x < width; ++x) sum += row[x];
      sums[bw - 1] += sum;
    }
    for (int bx = 0; bx < bw; ++bx) {
      means[bx] = perArea(sums[bx]);
      sums[bx] = 0;
    }
    // A block of the last block row can collect more than s rows, and its mean can then exceed
    // 255: the eight-wide deviation sums (means as bytes) serve rows of at most s pixel rows.
    const bool eightDeviation = eight && y1 - y0 <= s;
    if (eightDeviation) eightWideSums(work.data, width, y0, y1, bw - 1, means, sums);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = work.data + static_cast<size_t>(y) * width;
      for (int bx = 0; bx < (eightDeviation ? 0 : bw - 1); ++bx) {
        // Blocks of the last block row can have a mean above 255; an int holds it.
        const int m = static_cast<int>(means[bx]);
        const uint8_t* p = row + static_cast<ptrdiff_t>(bx) * s;
        int sum = 0;
        if (eight) {
          for (int k = 0; k < 8; ++k) sum += m > p[k] ? m - p[k] : p[k] - m;
        } else {
          for (int k = 0, end = span(bx); k < end; ++k) sum += m > p[k] ? m - p[k] : p[k] - m;
        }
        sums[bx] += sum;
      }
      // The last block can collect more than s x s pixels, and its mean can exceed 255.
      const long long m = means[bw - 1];
      long long sum = 0;
      for (int x = lastStart; x < width; ++x) sum += m > row[x] ? m - row[x] : row[x] - m;
      sums[bw - 1] += sum;
    }
    uint8_t* c = contrast.data + static_cast<size_t>(by) * bw;
    uint8_t* f = foreground.data + static_cast<size_t>(by) * bw;
    for (int bx = 0; bx < bw; ++bx) {
      const long long dv = std::min(perArea(sums[bx]), 50LL);
      c[bx] = static_cast<uint8_t>((dv * 255) / 50);
      if (dv > 5) f[bx] = 255;
    }
  }
}

}  // namespace kiv
