// Smoothing along the ridges. Every pixel becomes the weighted mean of the pixels on an 11-pixel
// line through it along the local ridge direction (the line kernel of the coarse direction at its
// half-scale cell), or the mean of its 3 x 3 neighbourhood where there is no direction (127).
// All values are computed from the unsmoothed image: the stage keeps copies of the rows around
// the rows being smoothed (i - 6 .. i + 7) in a ring, plus one transposed copy of the unsmoothed
// image for the steep kernels, and writes each result row back at once.
// Reads the coarse direction plane (half scale); rewrites the work image in place.
#include "quality/ridgeflow/smooth_along_ridges.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/line_kernel_table.h"
#include "quality/ridgeflow/smooth_along_ridges_kernels.h"
#include "quality/ridgeflow/smooth_along_ridges_tables.h"
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

const KernelLineTable& LineTable() { return kKernelLineTable; }

const SpanKernelTable& SpanTable() { return kSpanKernelTable; }

RunKernel BuildRunKernel(const LineKernel& k, int width) {
  RunKernel r{};
  r.count = k.count;
  auto pack = [](int lo, int hi) {
    return int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
  };
  for (int t = 0; t < k.count; ++t) r.taps[t] = k.dy[t] * width + k.dx[t];
  int n = 0;
  for (int t = 0; t + 1 < k.count; t += 2) r.pairs[n++] = pack(k.weight[t], k.weight[t + 1]);
  r.pairs[n] = k.count % 2 ? pack(k.weight[k.count - 1], k.centre) : pack(k.centre, 0);
  return r;
}

// Weights taken tap by tap.
struct PlainOps {
  // This path smooths every pixel under its own kernel, so any group of cells without the 3 x 3
  // mean will do for it (span start 0, which it does not read).
  static void FindCellGroups(const uint8_t* crow, const CellGroups& g, int h0, int h1) {
    for (int h = h0; h < h1; ++h) g.code[h] = uint8_t(KernelIndex(crow[h]));
    for (int h = h1; h < h1 + kCellSlack; ++h) g.code[h] = kNoSpan;
    int box = 0;  // cells of the 3 x 3 mean among h .. h + 7
    for (int c = 0; c < 8; ++c) box += g.code[h0 + c] == kNoSpan;
    for (int h = h0; h < h1; ++h) {
      int box4 = 0, box2 = 0;
      for (int c = 0; c < 4; ++c) box4 += g.code[h + c] == kNoSpan;
      for (int c = 0; c < 2; ++c) box2 += g.code[h + c] == kNoSpan;
      g.span8[h] = box == 0 ? 0 : kNoSpan;
      g.span4[h] = box4 == 0 ? 0 : kNoSpan;
      g.span2[h] = box2 == 0 ? 0 : kNoSpan;
      g.lo[1][h] = box4 == 4 ? kNoSpan : 0;
      box += (g.code[h + 8] == kNoSpan) - (g.code[h] == kNoSpan);
    }
  }

  // Mean of one pixel under a kernel, tap by tap (all taps inside).
  static uint8_t PlainMean(const RunKernel& k, const LineKernel& plain, const uint8_t* p) {
    int sum = plain.centre * p[0];
    for (int t = 0; t < plain.count; ++t) sum += plain.weight[t] * (p[k.taps[t]] + p[-k.taps[t]]);
    return uint8_t(uint64_t(sum) * kTotalReciprocal >> kTotalShift);
  }

  // Weighted sums of the pixels c[0] and c[1] of one row (one kernel): lines along the ring rows,
  // offsets[n] from the pixel to the first lane of line n.
  static void RowPairSums(const KernelLines& k, const int* offsets, const uint8_t* c, int* s0,
                          int* s1) {
    int x = 0, y = 0;
    for (int n = 0; n < k.count; ++n) {
      const uint8_t* p = c + offsets[n];
      const int lanes = n < k.wide ? 16 : 8;
      for (int l = 0; l < lanes; ++l) {
        x += k.lines[n].weights[l] * p[l];
        y += k.lines[n].weights[l] * p[l + 1];
      }
    }
    *s0 = x;
    *s1 = y;
  }

  // The same for a kernel read from the transposed copy: c0 and c1 are the two pixels there.
  static void ColumnPairSums(const KernelLines& k, const int* offsets, const uint8_t* c0,
                             const uint8_t* c1, int* s0, int* s1) {
    int x = 0, y = 0;
    for (int n = 0; n < k.count; ++n) {
      const int lanes = n < k.wide ? 16 : 8;
      for (int l = 0; l < lanes; ++l) {
        x += k.lines[n].weights[l] * c0[offsets[n] + l];
        y += k.lines[n].weights[l] * c1[offsets[n] + l];
      }
    }
    *s0 = x;
    *s1 = y;
  }

  // Means of four pixels of one kernel: p0[0], p0[1], p1[0], p1[1] along the loaded lines (in the
  // ring: two rows; in the transposed copy (across): two columns, whose pixel pairs are rows i and
  // i + 1). means receives (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1).
  static void QuadMeans(const KernelLines& k, const int* offsets, const uint8_t* p0,
                        const uint8_t* p1, bool across, uint8_t* means) {
    int s[4] = {0, 0, 0, 0};
    for (int n = 0; n < k.count; ++n) {
      const int lanes = n < k.wide ? 16 : 8;
      for (int l = 0; l < lanes; ++l) {
        const int w = k.lines[n].weights[l];
        s[0] += w * p0[offsets[n] + l];
        s[1] += w * p0[offsets[n] + l + 1];
        s[2] += w * p1[offsets[n] + l];
        s[3] += w * p1[offsets[n] + l + 1];
      }
    }
    if (across) std::swap(s[1], s[2]);
    for (int n = 0; n < 4; ++n) means[n] = uint8_t(s[n] / kLineKernelTotal);
  }

  // Pixels c[0..7] of one row.
  static void RunMeans(const RunKernel& k, const LineKernel& plain, const uint8_t* c,
                       uint8_t* out) {
    for (int x = 0; x < 8; ++x) out[x] = PlainMean(k, plain, c + x);
  }

  // Eight 3 x 3 means in a row: the sums (at most 2295) are divided by 9 with a multiply that is
  // exact up to there.
  static void BoxMeans(const uint8_t* c, size_t stride, uint8_t* out) {
    for (int x = 0; x < 8; ++x) out[x] = Box9(c + x, stride);
  }

  // Pixels c[0..7] and c[stride + 0..7] of four cells: cell n (pixels 2n, 2n + 1) under kernel
  // cells[n] (the vector levels read the tables of the span from code start instead).
  static void SpanRunMeans(const SpanKernel& span, const int* taps, const uint8_t* cells, int start,
                           const RunKernel* runs, const uint8_t* c, size_t stride, uint8_t* out) {
    SpanMeans(4, cells, runs, c, stride, out);
    (void)span, (void)taps, (void)start;
  }

  // The same for c[0..15] and c[stride + 0..15] (eight cells) and c[0..3], c[stride + 0..3] (two).
  static void SpanSixteenMeans(const SpanKernel& span, const int* taps, const uint8_t* cells,
                               int start, const RunKernel* runs, const uint8_t* c, size_t stride,
                               uint8_t* out) {
    SpanMeans(8, cells, runs, c, stride, out);
    (void)span, (void)taps, (void)start;
  }
  static void PairSpanMeans(const SpanKernel& span, const int* taps, const uint8_t* cells,
                            int start, const RunKernel* runs, const uint8_t* c, size_t stride,
                            uint8_t* out) {
    SpanMeans(2, cells, runs, c, stride, out);
    (void)span, (void)taps, (void)start;
  }

  static void SpanMeans(int count, const uint8_t* cells, const RunKernel* runs, const uint8_t* c,
                        size_t stride, uint8_t* out) {
    for (int x = 0; x < 2 * count; ++x) {
      const int e = cells[x / 2];
      out[x] = PlainMean(runs[e], kLineKernels[e], c + x);
      out[stride + x] = PlainMean(runs[e], kLineKernels[e], c + stride + x);
    }
  }
};

}  // namespace

namespace {

void SmoothRowsPlain(const SmoothingRows& pass) { SmoothRows<PlainOps>(pass); }

void TransposePlanePlain(const uint8_t* src, int width, int height, uint8_t* dst) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) dst[size_t(x) * height + y] = src[size_t(y) * width + x];
}

}  // namespace

const RidgeSmoothingKernels RidgeSmoothingKernels::kPlain = {TransposePlanePlain, SmoothRowsPlain};

size_t SmoothAlongRidgesScratchSize(int width, int height) {
  // Line offsets per kernel, the ring of 26 row slots and the transposed copy, each with slack
  // for the 16-byte loads.
  return AlignUp(sizeof(int) * kDirectionSteps * kMaxLines) +
         AlignUp(sizeof(RunKernel) * kDirectionSteps) +
         AlignUp(sizeof(int) * kDirectionSteps * kSpanMaxTaps) +
         AlignUp(size_t(width / 2 + kCellSlack) * kCellRows) +
         AlignUp(size_t(width) * 2 * kRingRows + 32) + AlignUp(size_t(width) * size_t(height) + 32);
}

void SmoothAlongRidges(ConstPlaneView coarse, PlaneView work, uint8_t* scratch) {
  const int width = work.width, height = work.height;
  const RidgeSmoothingKernels& kernels = KernelsFor<RidgeSmoothingKernels>(CurrentVectorLevel());
  const int w2 = width / 2, h2 = height / 2;
  if (w2 <= 0 || h2 <= 0) return;  // no direction plane to follow
  const size_t stride = size_t(width);
  int* offsets = reinterpret_cast<int*>(scratch);
  RunKernel* runs =
      reinterpret_cast<RunKernel*>(scratch + AlignUp(sizeof(int) * kDirectionSteps * kMaxLines));
  int* spanTaps = reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(runs) +
                                         AlignUp(sizeof(RunKernel) * kDirectionSteps));
  uint8_t* cellRows =
      reinterpret_cast<uint8_t*>(spanTaps) + AlignUp(sizeof(int) * kDirectionSteps * kSpanMaxTaps);
  const size_t cellRow = size_t(w2 + kCellSlack);
  CellGroups cells;
  uint8_t* next = cellRows;
  for (uint8_t** row : {&cells.code, &cells.wrapped, &cells.lo[0], &cells.lo[1], &cells.hi[0],
                        &cells.hi[1], &cells.wlo[0], &cells.wlo[1], &cells.whi[0], &cells.whi[1],
                        &cells.span8, &cells.span4, &cells.span2}) {
    *row = next;
    next += cellRow;
  }
  uint8_t* ring = cellRows + AlignUp(cellRow * kCellRows);
  uint8_t* transposed = ring + AlignUp(stride * 2 * kRingRows + 32);
  std::memset(ring + stride * 2 * kRingRows, 0, 32);
  std::memset(transposed + stride * size_t(height), 0, 32);
  kernels.transpose(work.data, width, height, transposed);
  const KernelLineTable& table = LineTable();
  for (int e = 0; e < kDirectionSteps; ++e) {
    const KernelLines& k = table.kernels[e];
    const int lineStride = k.transposed ? height : width;
    for (int n = 0; n < k.count; ++n)
      offsets[e * kMaxLines + n] = k.lines[n].line * lineStride + k.lines[n].start;
    runs[e] = BuildRunKernel(kLineKernels[e], width);
  }
  const SpanKernelTable& spans = SpanTable();
  for (int s = 0; s < kDirectionSteps; ++s)
    for (int t = 0; t < spans.spans[s].count; ++t)
      spanTaps[s * kSpanMaxTaps + t] = spans.spans[s].dy[t] * width + spans.spans[s].dx[t];

  auto copyRow = [&](int r) {
    const int slot = r % kRingRows;
    const uint8_t* src = work.data + size_t(r) * stride;
    std::memcpy(ring + size_t(slot) * stride, src, stride);
    std::memcpy(ring + size_t(slot + kRingRows) * stride, src, stride);
  };
  for (int r = 0; r <= kReach && r < height; ++r) copyRow(r);

  int copied = kReach + 1;  // rows 0 .. copied - 1 are in the ring
  const uint8_t* rows[2 * kReach + 2];
  for (int i = 0; i < height;) {
    // Rows 2h and 2h + 1 share their half-scale cells: inside the interior rows (6 is even) they
    // are smoothed together, four pixels per kernel.
    const bool rowPair = (i & 1) == 0 && i >= kReach && i + 1 <= height - 1 - kReach;
    const int lastRow = rowPair ? i + 1 : i;
    for (; copied <= lastRow + kReach && copied < height; ++copied) copyRow(copied);
    // Slot of row i - 6 (rows before 0 are never read: the border path checks them).
    const int first = ((i - kReach) % kRingRows + kRingRows) % kRingRows;
    for (int d = 0; d <= 2 * kReach + 1; ++d) rows[d] = ring + size_t(first + d) * stride;
    const uint8_t* crow = coarse.data + size_t(i / 2 < h2 ? i / 2 : h2 - 1) * size_t(w2);
    kernels.rows({&table, offsets, runs, &spans, spanTaps, &cells, rows, transposed, crow,
                  work.data, width, height, i, rowPair});
    i = lastRow + 1;
  }
}

}  // namespace kiv
