// The row kernels of the smoothing along the ridges (internal to smooth_along_ridges*.cpp):
// the kernel lines and runs, the means near the border, and SmoothRows, the pass over the pixels
// of one row or row pair, written once over the operations of one vector level (Ops: plain in
// smooth_along_ridges.cpp, SSE2 and AVX2 in the files beside it).
//
// The ring stores every row twice (slots r % 14 and r % 14 + 14), so that the rows around any
// row lie contiguously at one fixed stride; every kernel line is then a constant offset from the
// centre pixel. Pixels whose taps all lie inside the image (6 <= i <= height - 7,
// 6 <= j <= width - 7, or closer to the border when the kernel's own extent allows) take a path
// without bounds checks that divides by the kernel total 112211; all others test every tap against
// the image and divide by the weights of the taps inside. Both give the same value wherever every
// tap is inside.
//
// Inside, the rows of a pair share their half-scale cells: groups of eight, four or two cells whose
// codes lie within one span take the taps of the span, sixteen, eight or four pixels of both rows
// at once; four cells of the 3 x 3 mean take eight pixels; a cell left over is smoothed line by
// line (QuadMeans). A single row takes runs of four cells of one kernel, else line by line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/line_kernel_table.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
#include "support/vector_dispatch.h"

namespace kiv {

constexpr int kRingRows = 14;  // rows i - 6 .. i + 7 for a pair of rows
constexpr int kReach = 6;      // largest |dy| and |dx| of a tap

// s / 112211 as (s x kTotalReciprocal) >> kTotalShift, exact for every s below 112211 x 256
// (every weighted sum of 8-bit pixels under a line kernel).
constexpr uint64_t kTotalReciprocal = 39194433;  // ceil(2^42 / 112211)
constexpr int kTotalShift = 42;

// The interior path works on whole kernel rows: a kernel's pixels (centre, taps and their
// mirrors) on one line form a contiguous run of at most 13, which is weighted with one or two
// multiply-adds of eight 16-bit lanes. Kernels steeper than 45 degrees are read from a transposed
// copy of the unsmoothed image instead, where their lines run along the rows. The products and
// sums are the same integers as tap by tap, so the result is too.
constexpr int kMaxLines = 2 * kReach + 1;

struct KernelLine {
  int line;   // row offset (column offset in the transposed copy)
  int start;  // offset of the first lane along the line
  alignas(16) int16_t weights[16];
};
// Lines of sixteen lanes first (wide of them), then lines of eight.
struct KernelLines {
  int transposed;
  int count;
  int wide;
  int reachRows, reachColumns;  // largest |dy| and |dx| of a pixel of the kernel
  KernelLine lines[kMaxLines];
};

struct KernelLineTable {
  KernelLines kernels[kDirectionSteps];
};

// Eight pixels in a row under one kernel (a run of four half-scale cells with the same code): the
// pixels of a tap and of its mirror are added first (at most 510, a 16-bit lane), and two taps
// are weighted with one multiply-add of eight 16-bit lanes, for eight pixels at once. taps[t] is
// the offset of tap t from the pixel (dy x width + dx, the mirror at minus that), pairs[n] the
// weights of taps 2n and 2n + 1 as two 16-bit halves; the last pair holds the centre (with the last
// tap when the count is odd, else with a zero weight). The sums are the same integers as tap by
// tap; each is divided by 112211 with a multiply and shift that is exact for every sum up to
// 112211 x 256.

struct RunKernel {
  int count;
  int taps[kLineKernelMaxTaps];
  int32_t pairs[kLineKernelMaxTaps / 2 + 1];
};

// Four cells of a row pair whose codes lie close together (within a span of eight codes) share
// one list of taps: the union of their kernels' taps, a tap missing from a kernel weighted 0.
// Their sixteen pixels are then smoothed as the eight pixels of a run are, with the weights of
// each cell in its own lanes; zero weights add nothing, so the sums are the same integers.
// spans[s] covers the codes s .. s + codes - 1 (mod 120), every window whose union fits.
constexpr int kSpanCodes = 8;
constexpr int kSpanMaxTaps = 18;
constexpr int kSpanPairs = kSpanMaxTaps / 2 + 1;

struct SpanKernel {
  int codes;  // codes s .. s + codes - 1 share the taps
  int count;  // taps, in increasing order of (dy, dx) as in a line kernel
  int8_t dy[kSpanMaxTaps];
  int8_t dx[kSpanMaxTaps];
  // pairs[n][k]: the weights of taps 2n and 2n + 1 under code s + k as two 16-bit halves; the last
  // pair holds the centre as in RunKernel.
  alignas(32) int32_t pairs[kSpanPairs][kSpanCodes];
};

struct SpanKernelTable {
  SpanKernel spans[kDirectionSteps];
};

// The cells of a row pair: code[h], the kernel index of cell h as a byte (kNoSpan for the 3 x 3
// mean), lo[1][h], the least code of cells h .. h + 3 (kNoSpan when all four take the 3 x 3 mean),
// and span8/4/2[h], the first code of the span that cells h .. h + 7 (3, 1) fit, or kNoSpan (a cell
// of the 3 x 3 mean among them, or codes too far apart; a group of cells with codes on both sides
// of 0 / 119 counts the codes below 60 from 120). The other rows hold the steps between. Rows of
// the scratch, each kCellSlack bytes longer than the half-scale row.
constexpr int kCellSlack = 64;
struct CellGroups {
  uint8_t* code;
  uint8_t* wrapped;  // code, the codes below 60 counted from 120
  uint8_t* lo[2];    // least and greatest code of the groups of 2, then of 4
  uint8_t* hi[2];
  uint8_t* wlo[2];
  uint8_t* whi[2];
  uint8_t* span8;
  uint8_t* span4;
  uint8_t* span2;
};
constexpr int kCellRows = 13;

// One row (rowPair false) or row pair of the pass: rows[d] is the ring row of image row
// i - 6 + d, crow the coarse direction row of row i.
struct SmoothingRows {
  const KernelLineTable* table;
  const int* offsets;  // kMaxLines line offsets per kernel
  const RunKernel* runs;
  const SpanKernelTable* spans;
  const int* spanTaps;  // kSpanMaxTaps tap offsets (dy x width + dx) per span
  const CellGroups* cells;
  const uint8_t* const* rows;
  const uint8_t* transposed;  // height columns per row
  const uint8_t* crow;
  uint8_t* work;
  int width, height, i;
  bool rowPair;
};

// The kernel table: transpose, dst (height columns per row) = src (width x height) transposed,
// and rows, the pass over one row or row pair.
struct RidgeSmoothingKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const RidgeSmoothingKernels kPlain, kSse2, kAvx2;
  void (*transpose)(const uint8_t* src, int width, int height, uint8_t* dst);
  void (*rows)(const SmoothingRows& pass);
};

// The SSE2 transpose, which the AVX2 table shares.
void TransposePlaneSse2(const uint8_t* src, int width, int height, uint8_t* dst);
// Eight pixels of each of two rows, four cells of the span from code start (cells: their codes),
// in 256-bit lanes; the first `columns` (4 or 8) of each row are stored.
void SpanMeansTwoRowsAvx2(const SpanKernel& span, const int* taps, const uint8_t* cells, int start,
                          const uint8_t* c, size_t stride, uint8_t* out, int columns);
// Sixteen pixels of each of two rows, eight cells of one span.
void SpanMeansSixteenAvx2(const SpanKernel& span, const int* taps, const uint8_t* cells, int start,
                          const uint8_t* c, size_t stride, uint8_t* out);

// Helpers and the pass have internal linkage: each vector level's file compiles its own copy.
namespace {

constexpr uint8_t kNoSpan = 255;  // also the cell code of the 3 x 3 mean

// Kernel of a direction byte (low 7 bits), or -1 for the 3 x 3 mean: 127 has no direction, and so
// have the codes 121..126, which no stage writes; 120 is the same line as 0.
inline int KernelIndex(uint8_t value) {
  const int e = value & ~kBackgroundFlag;
  return e < kDirectionSteps ? e : e == kDirectionSteps ? 0 : -1;
}

// Mean of the 3 x 3 neighbourhood of (i, j) inside the image; rows come from the ring.
inline int BoxMean(const uint8_t* const* rows, int width, int height, int i, int j) {
  int sum = 0, n = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    int r = i + dy;
    if (r < 0 || r >= height) continue;
    const uint8_t* row = rows[kReach + dy];
    for (int dx = -1; dx <= 1; ++dx) {
      int c = j + dx;
      if (c < 0 || c >= width) continue;
      sum += row[c];
      ++n;
    }
  }
  return sum / n;
}

// Weighted line mean of (i, j) over the taps inside the image.
inline int BorderLineMean(const uint8_t* const* rows, int width, int height, int i, int j,
                          const LineKernel& k) {
  int sum = k.centre * rows[kReach][j];
  int wsum = k.centre;
  for (int t = 0; t < k.count; ++t) {
    const int dy = k.dy[t], dx = k.dx[t], w = k.weight[t];
    int r = i + dy, c = j + dx;
    if (r >= 0 && r < height && c >= 0 && c < width) {
      sum += w * rows[kReach + dy][c];
      wsum += w;
    }
    r = i - dy;
    c = j - dx;
    if (r >= 0 && r < height && c >= 0 && c < width) {
      sum += w * rows[kReach - dy][c];
      wsum += w;
    }
  }
  return sum / wsum;
}

// s / 112211 for a weighted sum s of a line kernel inside the image.
inline uint8_t Quotient(int s) { return uint8_t(uint64_t(s) * kTotalReciprocal >> kTotalShift); }

inline uint8_t Box9(const uint8_t* c, size_t stride) {
  const uint8_t* a = c - stride;
  const uint8_t* b = c + stride;
  return uint8_t((a[-1] + a[0] + a[1] + c[-1] + c[0] + c[1] + b[-1] + b[0] + b[1]) / 9);
}

// The pass over row pass.i (and pass.i + 1 for a row pair), written into pass.work.
template <typename Ops>
void SmoothRows(const SmoothingRows& pass) {
  const int width = pass.width, height = pass.height, i = pass.i, w2 = width / 2;
  const size_t stride = size_t(width);
  const bool rowPair = pass.rowPair;
  const int lastRow = rowPair ? i + 1 : i;
  const uint8_t* const* rows = pass.rows;
  const uint8_t* crow = pass.crow;
  const uint8_t* transposed = pass.transposed;
  const int* offsets = pass.offsets;
  const RunKernel* runs = pass.runs;
  const KernelLineTable& table = *pass.table;
  uint8_t* work = pass.work;
  const bool interiorRow = i >= kReach && i <= height - 1 - kReach;
  const int jBegin = kReach, jEnd = width - kReach;  // interior columns [jBegin, jEnd)

  // Near the border: the path with bounds checks, unless the kernel's own extent lies inside
  // the image (then every tap is inside and both paths give the same value).
  auto borderPixel = [&](int r, int j) {
    const uint8_t* const* rr = rows + (r - i);
    uint8_t* out = work + size_t(r) * stride;
    const int e = KernelIndex(crow[j / 2 < w2 ? j / 2 : w2 - 1]);
    if (e < 0) {
      out[j] = uint8_t(BoxMean(rr, width, height, r, j));
      return;
    }
    const KernelLines& k = table.kernels[e];
    if (r < k.reachRows || r + k.reachRows >= height || j < k.reachColumns ||
        j + k.reachColumns >= width) {
      out[j] = uint8_t(BorderLineMean(rr, width, height, r, j, kLineKernels[e]));
      return;
    }
    int s0, s1;
    if (k.transposed) {
      const uint8_t* t = transposed + size_t(j) * height + r;
      Ops::ColumnPairSums(k, offsets + e * kMaxLines, t, t, &s0, &s1);
    } else {
      Ops::RowPairSums(k, offsets + e * kMaxLines, rr[kReach] + j, &s0, &s1);
    }
    out[j] = Quotient(s0);
  };

  // (In an image narrower than the two borders the first loop takes every column.)
  for (int r = i; r <= lastRow; ++r) {
    for (int j = 0; j < jBegin && j < width; ++j) borderPixel(r, j);
    for (int j = jEnd > jBegin ? jEnd : jBegin; j < width; ++j) borderPixel(r, j);
  }
  const uint8_t* centreRow = rows[kReach];
  uint8_t* out = work + size_t(i) * stride;
  // Columns 2h, 2h + 1 share their cell too (jBegin = 6 is even); a last single column is
  // computed as half of a pair whose second value is dropped.
  auto cellMeans = [&](int j, int e) {
    const bool pair = j + 1 < jEnd;
    const uint8_t* c = centreRow + j;
    if (e < 0) {
      out[j] = Box9(c, stride);
      if (pair) out[j + 1] = Box9(c + 1, stride);
      if (rowPair) {
        out[j + stride] = Box9(c + stride, stride);
        if (pair) out[j + 1 + stride] = Box9(c + 1 + stride, stride);
      }
      return;
    }
    const KernelLines& k = table.kernels[e];
    const int* off = offsets + e * kMaxLines;
    const uint8_t* t = transposed + size_t(j) * height + i;
    if (rowPair) {
      uint8_t q[4];  // (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1)
      if (k.transposed)
        Ops::QuadMeans(k, off, t, pair ? t + height : t, true, q);
      else
        Ops::QuadMeans(k, off, c, c + stride, false, q);
      out[j] = q[0];
      out[j + stride] = q[2];
      if (pair) {
        out[j + 1] = q[1];
        out[j + 1 + stride] = q[3];
      }
      return;
    }
    int s0, s1;
    if (k.transposed) {
      Ops::ColumnPairSums(k, off, t, pair ? t + height : t, &s0, &s1);
    } else {
      Ops::RowPairSums(k, off, c, &s0, &s1);
    }
    out[j] = Quotient(s0);
    if (pair) out[j + 1] = Quotient(s1);
  };

  if (!rowPair) {
    // Four cells in a row with the same kernel are smoothed eight pixels at a time. In the rows
    // near the top and bottom only the kernels that reach no row outside take these paths; the
    // others take the one with bounds checks.
    auto inside = [&](int e) {
      if (interiorRow) return true;
      const int reach = e < 0 ? 1 : table.kernels[e].reachRows;
      return i >= reach && i + reach <= height - 1;
    };
    for (int j = jBegin; j < jEnd; j += 2) {
      const int e = KernelIndex(crow[j >> 1]);
      if (!inside(e)) {
        borderPixel(i, j);
        if (j + 1 < jEnd) borderPixel(i, j + 1);
        continue;
      }
      if (j + 8 <= jEnd && KernelIndex(crow[(j >> 1) + 1]) == e &&
          KernelIndex(crow[(j >> 1) + 2]) == e && KernelIndex(crow[(j >> 1) + 3]) == e) {
        if (e < 0)
          Ops::BoxMeans(centreRow + j, stride, out + j);
        else
          Ops::RunMeans(runs[e], kLineKernels[e], centreRow + j, out + j);
        j += 6;
        continue;
      }
      cellMeans(j, e);
    }
    return;
  }

  // A row pair: groups of eight, four or two cells that fit one span are smoothed together, four
  // cells of the 3 x 3 mean eight pixels at a time. The groups come from one pass over the cells.
  if (jBegin >= jEnd) return;  // no interior columns
  const CellGroups& g = *pass.cells;
  const int h0 = jBegin >> 1,
            h1 = ((jEnd - 1) >> 1) + 1;  // the cells of columns jBegin .. jEnd - 1
  Ops::FindCellGroups(crow, g, h0, h1);
  for (int j = jBegin; j < jEnd;) {
    const int h = j >> 1;
    const uint8_t* c = centreRow + j;
    if (j + 16 <= jEnd && g.span8[h] != kNoSpan) {
      const int start = g.span8[h];
      Ops::SpanSixteenMeans(pass.spans->spans[start], pass.spanTaps + start * kSpanMaxTaps,
                            g.code + h, start, runs, c, stride, out + j);
      j += 16;
    } else if (j + 8 <= jEnd && g.lo[1][h] == kNoSpan) {
      Ops::BoxMeans(c, stride, out + j);
      Ops::BoxMeans(c + stride, stride, out + j + stride);
      j += 8;
    } else if (j + 8 <= jEnd && g.span4[h] != kNoSpan) {
      const int start = g.span4[h];
      Ops::SpanRunMeans(pass.spans->spans[start], pass.spanTaps + start * kSpanMaxTaps, g.code + h,
                        start, runs, c, stride, out + j);
      j += 8;
    } else if (j + 4 <= jEnd && g.span2[h] != kNoSpan) {
      const int start = g.span2[h];
      Ops::PairSpanMeans(pass.spans->spans[start], pass.spanTaps + start * kSpanMaxTaps, g.code + h,
                         start, runs, c, stride, out + j);
      j += 4;
    } else {
      cellMeans(j, g.code[h] == kNoSpan ? -1 : g.code[h]);
      j += 2;
    }
  }
}

}  // namespace
}  // namespace kiv
