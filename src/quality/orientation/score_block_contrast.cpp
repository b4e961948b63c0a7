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
    const int m = means == nullptr ? 0 : static_cast<int>(means[bx] & 0xFF);
    const uint8_t* p = work + static_cast<size_t>(y0) * w + 8 * static_cast<size_t>(bx);
    long long sum = 0;
    for (int y = y0; y < y1; ++y, p += w) {
      for (int k = 0; k < 8; ++k) sum += m > p[k] ? m - p[k] : p[k] - m;
    }
    sums[bx] += sum;
  }
}

}  // namespace

long long StripSumPlain(const uint8_t* work, int width, int y0, int y1, int from, int mean) {
  const int m = mean < 0 ? 0 : mean;
  long long sum = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = work + static_cast<size_t>(y) * width;
    for (int x = from; x < width; ++x) sum += m > row[x] ? m - row[x] : row[x] - m;
  }
  return sum;
}

const BlockContrastKernels BlockContrastKernels::kPlain = {EightWideSumsPlain, StripSumPlain};

size_t ScoreBlockContrastScratchSize(int bw, int bh) {
  (void)bh;
  return bw > 0 ? 3 * sizeof(long long) * static_cast<size_t>(bw) : 1;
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
  long long* sums = static_cast<long long*>(scratch);  // of the pixels
  long long* means = sums + bw;
  long long* deviations = means + bw;                    // sums of |pixel - mean|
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
  const BlockContrastKernels& kernels = KernelsFor<BlockContrastKernels>(CurrentVectorLevel());
  for (int by = 0; by < bh; ++by) {
    const int y0 = std::min(by * s, height);
    const int y1 = by == bh - 1 ? height : std::min((by + 1) * s, height);
    std::fill(sums, sums + bw, 0LL);
    std::fill(deviations, deviations + bw, 0LL);
    if (eight) {
      kernels.eightWideSums(work.data, width, y0, y1, bw - 1, nullptr, sums);
    } else {
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = work.data + static_cast<size_t>(y) * width;
        for (int bx = 0; bx < bw - 1; ++bx) {
          const uint8_t* p = row + static_cast<ptrdiff_t>(bx) * s;
          int sum = 0;
          for (int k = 0, end = span(bx); k < end; ++k) sum += p[k];
          sums[bx] += sum;
        }
      }
    }
    sums[bw - 1] = kernels.stripSum(work.data, width, y0, y1, lastStart, -1);
    for (int bx = 0; bx < bw; ++bx) means[bx] = perArea(sums[bx]);
    // Blocks of the last block row and column can collect more pixels than s x s, and their mean
    // can then exceed 255; with every pixel at most 255 the deviations of such a block sum to
    // pixels x mean - the pixels' sum. The eight-wide sums take the others' means as bytes.
    auto pixelsOf = [&](int bx) {
      const long long columns = bx == bw - 1 ? width - lastStart : span(bx);
      return static_cast<long long>(y1 - y0) * columns;
    };
    if (eight) {
      kernels.eightWideSums(work.data, width, y0, y1, bw - 1, means, deviations);
    } else {
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = work.data + static_cast<size_t>(y) * width;
        for (int bx = 0; bx < bw - 1; ++bx) {
          if (means[bx] > 255) continue;
          const int m = static_cast<int>(means[bx]);
          const uint8_t* p = row + static_cast<ptrdiff_t>(bx) * s;
          int sum = 0;
          for (int k = 0, end = span(bx); k < end; ++k) sum += m > p[k] ? m - p[k] : p[k] - m;
          deviations[bx] += sum;
        }
      }
    }
    for (int bx = 0; bx < bw - 1; ++bx) {
      if (means[bx] > 255) deviations[bx] = pixelsOf(bx) * means[bx] - sums[bx];
    }
    const long long lastMean = means[bw - 1];
    deviations[bw - 1] = lastMean > 255 ? pixelsOf(bw - 1) * lastMean - sums[bw - 1]
                                        : kernels.stripSum(work.data, width, y0, y1, lastStart,
                                                           static_cast<int>(lastMean));
    uint8_t* c = contrast.data + static_cast<size_t>(by) * bw;
    uint8_t* f = foreground.data + static_cast<size_t>(by) * bw;
    for (int bx = 0; bx < bw; ++bx) {
      const long long dv = std::min(perArea(deviations[bx]), 50LL);
      c[bx] = static_cast<uint8_t>((dv * 255) / 50);
      if (dv > 5) f[bx] = 255;
    }
  }
}

}  // namespace kiv
