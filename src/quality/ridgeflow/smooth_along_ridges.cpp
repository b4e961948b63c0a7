// Smoothing along the ridges. Every pixel becomes the weighted mean of the pixels on an 11-pixel
// line through it along the local ridge direction (the line kernel of the coarse direction at its
// half-scale cell), or the mean of its 3 x 3 neighbourhood where there is no direction (127).
// All values are computed from the unsmoothed image: the stage keeps copies of the 13 rows
// i - 6 .. i + 6 in a ring and writes row i back at once.
//
// The ring stores every row twice (slots r % 13 and r % 13 + 13), so that the 13 rows around any
// row lie contiguously at one fixed stride; every tap is then a constant offset from the centre
// pixel. Pixels whose taps all lie inside the image (6 <= i <= H - 7, 6 <= j <= W - 7) take a path
// without bounds checks that divides by the kernel total 112211; all others test every tap against
// the image and divide by the weights of the taps inside.
#include "quality/ridgeflow/smooth_along_ridges.h"

#include <cstring>

#include "quality/ridgeflow/line_kernel_table.h"

namespace kiv {
namespace {

constexpr int kRingRows = 13;
constexpr int kReach = 6;       // largest |dy| and |dx| of a tap

// Kernel of a direction byte (low 7 bits), or -1 for the 3 x 3 mean: 127 has no direction, and so
// have the codes 121..126, which no stage writes; 120 is the same line as 0.
inline int KernelIndex(uint8_t value) {
  const int e = value & 0x7F;
  return e < 120 ? e : e == 120 ? 0 : -1;
}

size_t AlignUp(size_t n) { return (n + 63) & ~size_t(63); }

size_t OffsetTableBytes() { return AlignUp(sizeof(int32_t) * 120 * kLineKernelMaxTaps); }

// Mean of the 3 x 3 neighbourhood of (i, j) inside the image; rows come from the ring.
inline int BoxMean(const uint8_t* const* rows, int W, int H, int i, int j) {
  int sum = 0, n = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    int r = i + dy;
    if (r < 0 || r >= H) continue;
    const uint8_t* row = rows[kReach + dy];
    for (int dx = -1; dx <= 1; ++dx) {
      int c = j + dx;
      if (c < 0 || c >= W) continue;
      sum += row[c];
      ++n;
    }
  }
  return sum / n;
}

// Weighted line mean of (i, j) over the taps inside the image.
inline int BorderLineMean(const uint8_t* const* rows, int W, int H, int i, int j, const LineKernel& k) {
  int sum = k.centre * rows[kReach][j];
  int wsum = k.centre;
  for (int t = 0; t < k.count; ++t) {
    const int dy = k.dy[t], dx = k.dx[t], w = k.weight[t];
    int r = i + dy, c = j + dx;
    if (r >= 0 && r < H && c >= 0 && c < W) {
      sum += w * rows[kReach + dy][c];
      wsum += w;
    }
    r = i - dy;
    c = j - dx;
    if (r >= 0 && r < H && c >= 0 && c < W) {
      sum += w * rows[kReach - dy][c];
      wsum += w;
    }
  }
  return sum / wsum;
}

}  // namespace

size_t SmoothAlongRidgesScratchSize(int W, int H) {
  (void)H;
  return OffsetTableBytes() + AlignUp(size_t(W) * 2 * kRingRows);
}

void SmoothAlongRidges(int W, int H, uint8_t* work, const uint8_t* coarse, uint8_t* scratch) {
  const int W2 = W / 2, H2 = H / 2;
  if (W2 <= 0 || H2 <= 0) return;  // no direction plane to follow
  int32_t* offsets = reinterpret_cast<int32_t*>(scratch);
  uint8_t* ring = scratch + OffsetTableBytes();
  const size_t stride = size_t(W);

  for (int e = 0; e < 120; ++e) {
    const LineKernel& k = kLineKernels[e];
    for (int t = 0; t < k.count; ++t) offsets[e * kLineKernelMaxTaps + t] = k.dy[t] * W + k.dx[t];
  }

  auto copy_row = [&](int r) {
    const int slot = r % kRingRows;
    std::memcpy(ring + size_t(slot) * stride, work + size_t(r) * stride, stride);
    std::memcpy(ring + size_t(slot + kRingRows) * stride, work + size_t(r) * stride, stride);
  };
  for (int r = 0; r <= kReach && r < H; ++r) copy_row(r);

  const uint8_t* rows[2 * kReach + 1];
  for (int i = 0; i < H; ++i) {
    if (i > 0 && i + kReach < H) copy_row(i + kReach);
    // Slot of row i - 6 (rows before 0 are never read: the border path checks them).
    const int first = ((i - kReach) % kRingRows + kRingRows) % kRingRows;
    for (int d = 0; d <= 2 * kReach; ++d) rows[d] = ring + size_t(first + d) * stride;
    const uint8_t* crow = coarse + size_t(i / 2 < H2 ? i / 2 : H2 - 1) * size_t(W2);
    uint8_t* out = work + size_t(i) * stride;
    const bool interior_row = i >= kReach && i <= H - 1 - kReach;
    const int j_begin = interior_row ? kReach : W;  // interior columns [j_begin, j_end)
    const int j_end = interior_row ? W - kReach : W;

    auto border_pixel = [&](int j) {
      const int e = KernelIndex(crow[j / 2 < W2 ? j / 2 : W2 - 1]);
      out[j] = uint8_t(e < 0 ? BoxMean(rows, W, H, i, j) : BorderLineMean(rows, W, H, i, j, kLineKernels[e]));
    };
    int j = 0;
    for (; j < j_begin && j < W; ++j) border_pixel(j);
    const uint8_t* centre_row = rows[kReach];
    for (; j < j_end; ++j) {
      const int e = KernelIndex(crow[j >> 1]);
      const uint8_t* c = centre_row + j;
      if (e < 0) {
        const uint8_t* a = c - stride;
        const uint8_t* b = c + stride;
        out[j] = uint8_t((a[-1] + a[0] + a[1] + c[-1] + c[0] + c[1] + b[-1] + b[0] + b[1]) / 9);
        continue;
      }
      const LineKernel& k = kLineKernels[e];
      const int32_t* off = offsets + e * kLineKernelMaxTaps;
      int sum = k.centre * c[0];
      for (int t = 0; t < k.count; ++t) sum += k.weight[t] * (c[off[t]] + c[-off[t]]);
      out[j] = uint8_t(sum / kLineKernelTotal);
    }
    for (; j < W; ++j) border_pixel(j);
  }
}

}  // namespace kiv
