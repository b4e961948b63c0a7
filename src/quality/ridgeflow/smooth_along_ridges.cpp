// Smoothing along the ridges. Every pixel becomes the weighted mean of the pixels on an 11-pixel
// line through it along the local ridge direction (the line kernel of the coarse direction at its
// half-scale cell), or the mean of its 3 x 3 neighbourhood where there is no direction (127).
// All values are computed from the unsmoothed image: the stage keeps copies of the rows around
// the rows being smoothed (i - 6 .. i + 7) in a ring, plus one transposed copy of the unsmoothed
// image for the steep kernels, and writes each result row back at once.
//
// The ring stores every row twice (slots r % 14 and r % 14 + 14), so that the rows around any
// row lie contiguously at one fixed stride; every kernel line is then a constant offset from the
// centre pixel. Pixels whose taps all lie inside the image (6 <= i <= H - 7, 6 <= j <= W - 7, or
// closer to the border when the kernel's own extent allows) take a path without bounds checks
// that divides by the kernel total 112211; all others test every tap against the image and divide
// by the weights of the taps inside. Both give the same value wherever every tap is inside.
// Reads the coarse direction plane (half scale); rewrites the work image in place.
#include "quality/ridgeflow/smooth_along_ridges.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quality/ridgeflow/line_kernel_table.h"
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

constexpr int kRingRows = 14;  // rows i - 6 .. i + 7 for a pair of rows
constexpr int kReach = 6;       // largest |dy| and |dx| of a tap

// Kernel of a direction byte (low 7 bits), or -1 for the 3 x 3 mean: 127 has no direction, and so
// have the codes 121..126, which no stage writes; 120 is the same line as 0.
inline int KernelIndex(uint8_t value) {
  const int e = value & 0x7F;
  return e < 120 ? e : e == 120 ? 0 : -1;
}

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

KernelLines BuildKernelLines(const LineKernel& k) {
  int grid[kMaxLines][kMaxLines] = {};  // [dy + 6][dx + 6]
  grid[kReach][kReach] = k.centre;
  int rows = 0, columns = 0;
  for (int t = 0; t < k.count; ++t) {
    grid[kReach + k.dy[t]][kReach + k.dx[t]] += k.weight[t];
    grid[kReach - k.dy[t]][kReach - k.dx[t]] += k.weight[t];
  }
  KernelLines out{};
  for (int a = 0; a < kMaxLines; ++a) {
    bool row = false, column = false;
    for (int b = 0; b < kMaxLines; ++b) {
      row |= grid[a][b] != 0;
      column |= grid[b][a] != 0;
    }
    rows += row;
    columns += column;
    const int reach = a < kReach ? kReach - a : a - kReach;
    if (row && reach > out.reachRows) out.reachRows = reach;
    if (column && reach > out.reachColumns) out.reachColumns = reach;
  }
  out.transposed = rows > columns;
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < kMaxLines; ++a) {
      int lo = kMaxLines, hi = -1;
      for (int b = 0; b < kMaxLines; ++b) {
        const int w = out.transposed ? grid[b][a] : grid[a][b];
        if (w != 0) {
          if (b < lo) lo = b;
          hi = b;
        }
      }
      if (hi < 0 || (hi - lo + 1 > 8) != (pass == 0)) continue;
      KernelLine& l = out.lines[out.count++];
      out.wide += pass == 0;
      l.line = a - kReach;
      l.start = lo - kReach;
      for (int b = lo; b <= hi; ++b) l.weights[b - lo] = int16_t(out.transposed ? grid[b][a] : grid[a][b]);
    }
  }
  return out;
}

struct KernelLineTable {
  KernelLines kernels[120];
};

KernelLineTable BuildKernelLineTable() {
  KernelLineTable table;
  for (int e = 0; e < 120; ++e) table.kernels[e] = BuildKernelLines(kLineKernels[e]);
  return table;
}

const KernelLineTable& LineTable() {
  static const KernelLineTable table = BuildKernelLineTable();
  return table;
}

#if defined(__SSE2__)
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Weights(const KernelLine& l, int half) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(l.weights) + half);
}
// Both sums of a pair: lane 0 = horizontal sum of a, lane 1 = of b.
inline void PairSums(__m128i a, __m128i b, int* sa, int* sb) {
  __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  t = _mm_add_epi32(t, _mm_srli_si128(t, 8));
  *sa = _mm_cvtsi128_si32(t);
  *sb = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
}
#endif

// Weighted sums of the pixels c[0] and c[1] of one row (one kernel): lines along the ring rows,
// offsets[n] from the pixel to the first lane of line n.
inline void RowPairSums(const KernelLines& k, const int* offsets, const uint8_t* c, int* s0, int* s1) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, b = zero;
  int n = 0;
  for (; n < k.wide; ++n) {
    const __m128i v = Load16(c + offsets[n]);
    const __m128i u = _mm_srli_si128(v, 1);
    const __m128i w0 = Weights(k.lines[n], 0), w1 = Weights(k.lines[n], 1);
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w0));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w1));
  }
  for (; n < k.count; ++n) {
    const __m128i v = Load16(c + offsets[n]);
    const __m128i w0 = Weights(k.lines[n], 0);
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(v, 1), zero), w0));
  }
  PairSums(a, b, s0, s1);
#else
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
#endif
}

// The same for a kernel read from the transposed copy: c0 and c1 are the two pixels there.
inline void ColumnPairSums(const KernelLines& k, const int* offsets, const uint8_t* c0, const uint8_t* c1, int* s0,
                           int* s1) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, b = zero;
  int n = 0;
  for (; n < k.wide; ++n) {
    const __m128i v = Load16(c0 + offsets[n]);
    const __m128i u = Load16(c1 + offsets[n]);
    const __m128i w0 = Weights(k.lines[n], 0), w1 = Weights(k.lines[n], 1);
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w0));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w1));
  }
  for (; n < k.count; ++n) {
    const __m128i w0 = Weights(k.lines[n], 0);
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(Load8(c0 + offsets[n]), zero), w0));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(Load8(c1 + offsets[n]), zero), w0));
  }
  PairSums(a, b, s0, s1);
#else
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
#endif
}

// Four pixels of one kernel: p0[0], p0[1], p1[0], p1[1] along the loaded lines (in the ring: two
// rows; in the transposed copy: two columns, whose pixel pairs are rows i and i + 1).
inline void QuadSums(const KernelLines& k, const int* offsets, const uint8_t* p0, const uint8_t* p1, int* s) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, b = zero, c = zero, d = zero;
  int n = 0;
  for (; n < k.wide; ++n) {
    const __m128i v = Load16(p0 + offsets[n]), u = _mm_srli_si128(v, 1);
    const __m128i x = Load16(p1 + offsets[n]), y = _mm_srli_si128(x, 1);
    const __m128i w0 = Weights(k.lines[n], 0), w1 = Weights(k.lines[n], 1);
    a = _mm_add_epi32(a, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1)));
    b = _mm_add_epi32(b, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w0),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w1)));
    c = _mm_add_epi32(c, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x, zero), w0),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), w1)));
    d = _mm_add_epi32(d, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(y, zero), w0),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(y, zero), w1)));
  }
  for (; n < k.count; ++n) {
    const __m128i v = Load16(p0 + offsets[n]), x = Load16(p1 + offsets[n]);
    const __m128i w0 = Weights(k.lines[n], 0);
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(v, 1), zero), w0));
    c = _mm_add_epi32(c, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), w0));
    d = _mm_add_epi32(d, _mm_madd_epi16(_mm_unpacklo_epi8(_mm_srli_si128(x, 1), zero), w0));
  }
  PairSums(a, b, s, s + 1);
  PairSums(c, d, s + 2, s + 3);
#else
  s[0] = s[1] = s[2] = s[3] = 0;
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
#endif
}

inline uint8_t Box9(const uint8_t* c, size_t stride) {
  const uint8_t* a = c - stride;
  const uint8_t* b = c + stride;
  return uint8_t((a[-1] + a[0] + a[1] + c[-1] + c[0] + c[1] + b[-1] + b[0] + b[1]) / 9);
}

// dst (H columns per row) = src (W x H) transposed.
void Transpose(const uint8_t* src, int W, int H, uint8_t* dst) {
  int y0 = 0;
#if defined(__SSE2__)
  for (; y0 + 8 <= H; y0 += 8) {
    const uint8_t* s = src + size_t(y0) * W;
    int x0 = 0;
    for (; x0 + 8 <= W; x0 += 8) {
      __m128i r[8];
      for (int k = 0; k < 8; ++k) r[k] = Load8(s + size_t(k) * W + x0);
      const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
      const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
      const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
      const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
      const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                            _mm_unpackhi_epi32(u1, u3)};
      for (int k = 0; k < 4; ++k) {
        uint8_t* d = dst + size_t(x0 + 2 * k) * H + y0;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + H), _mm_srli_si128(v[k], 8));
      }
    }
    for (; x0 < W; ++x0)
      for (int y = y0; y < y0 + 8; ++y) dst[size_t(x0) * H + y] = src[size_t(y) * W + x0];
  }
#endif
  for (; y0 < H; ++y0)
    for (int x = 0; x < W; ++x) dst[size_t(x) * H + y0] = src[size_t(y0) * W + x];
}

}  // namespace

size_t SmoothAlongRidgesScratchSize(int W, int H) {
  // Line offsets per kernel, the ring of 26 row slots and the transposed copy, each with slack
  // for the 16-byte loads.
  return AlignUp(sizeof(int) * 120 * kMaxLines) + AlignUp(size_t(W) * 2 * kRingRows + 32) +
         AlignUp(size_t(W) * size_t(H) + 32);
}

void SmoothAlongRidges(int W, int H, uint8_t* work, const uint8_t* coarse, uint8_t* scratch) {
  const int W2 = W / 2, H2 = H / 2;
  if (W2 <= 0 || H2 <= 0) return;  // no direction plane to follow
  const size_t stride = size_t(W);
  int* offsets = reinterpret_cast<int*>(scratch);
  uint8_t* ring = scratch + AlignUp(sizeof(int) * 120 * kMaxLines);
  uint8_t* transposed = ring + AlignUp(stride * 2 * kRingRows + 32);
  std::memset(ring + stride * 2 * kRingRows, 0, 32);
  std::memset(transposed + stride * size_t(H), 0, 32);
  Transpose(work, W, H, transposed);
  const KernelLineTable& table = LineTable();
  for (int e = 0; e < 120; ++e) {
    const KernelLines& k = table.kernels[e];
    const int line_stride = k.transposed ? H : W;
    for (int n = 0; n < k.count; ++n) offsets[e * kMaxLines + n] = k.lines[n].line * line_stride + k.lines[n].start;
  }

  auto copy_row = [&](int r) {
    const int slot = r % kRingRows;
    const uint8_t* src = work + size_t(r) * stride;
    std::memcpy(ring + size_t(slot) * stride, src, stride);
    std::memcpy(ring + size_t(slot + kRingRows) * stride, src, stride);
  };
  for (int r = 0; r <= kReach && r < H; ++r) copy_row(r);

  int copied = kReach + 1;  // rows 0 .. copied - 1 are in the ring
  const uint8_t* rows[2 * kReach + 2];
  for (int i = 0; i < H;) {
    // Rows 2h and 2h + 1 share their half-scale cells: inside the interior rows (6 is even) they
    // are smoothed together, four pixels per kernel.
    const bool row_pair = (i & 1) == 0 && i >= kReach && i + 1 <= H - 1 - kReach;
    const int last_row = row_pair ? i + 1 : i;
    for (; copied <= last_row + kReach && copied < H; ++copied) copy_row(copied);
    // Slot of row i - 6 (rows before 0 are never read: the border path checks them).
    const int first = ((i - kReach) % kRingRows + kRingRows) % kRingRows;
    for (int d = 0; d <= 2 * kReach + 1; ++d) rows[d] = ring + size_t(first + d) * stride;
    const uint8_t* crow = coarse + size_t(i / 2 < H2 ? i / 2 : H2 - 1) * size_t(W2);
    const bool interior_row = i >= kReach && i <= H - 1 - kReach;
    const int j_begin = interior_row ? kReach : W;  // interior columns [j_begin, j_end)
    const int j_end = interior_row ? W - kReach : W;

    // Near the border: the path with bounds checks, unless the kernel's own extent lies inside
    // the image (then every tap is inside and both paths give the same value).
    auto border_pixel = [&](int r, int j) {
      const uint8_t* const* rr = rows + (r - i);
      uint8_t* out = work + size_t(r) * stride;
      const int e = KernelIndex(crow[j / 2 < W2 ? j / 2 : W2 - 1]);
      if (e < 0) {
        out[j] = uint8_t(BoxMean(rr, W, H, r, j));
        return;
      }
      const KernelLines& k = table.kernels[e];
      if (r < k.reachRows || r + k.reachRows >= H || j < k.reachColumns || j + k.reachColumns >= W) {
        out[j] = uint8_t(BorderLineMean(rr, W, H, r, j, kLineKernels[e]));
        return;
      }
      int s0, s1;
      if (k.transposed) {
        const uint8_t* t = transposed + size_t(j) * H + r;
        ColumnPairSums(k, offsets + e * kMaxLines, t, t, &s0, &s1);
      } else {
        RowPairSums(k, offsets + e * kMaxLines, rr[kReach] + j, &s0, &s1);
      }
      out[j] = uint8_t(s0 / kLineKernelTotal);
    };

    for (int r = i; r <= last_row; ++r) {
      for (int j = 0; j < j_begin && j < W; ++j) border_pixel(r, j);
      for (int j = j_end; j < W; ++j) border_pixel(r, j);
    }
    const uint8_t* centre_row = rows[kReach];
    uint8_t* out = work + size_t(i) * stride;
    // Columns 2h, 2h + 1 share their cell too (j_begin = 6 is even); a last single column is
    // computed as half of a pair whose second value is dropped.
    for (int j = j_begin; j < j_end; j += 2) {
      const int e = KernelIndex(crow[j >> 1]);
      const bool pair = j + 1 < j_end;
      const uint8_t* c = centre_row + j;
      if (e < 0) {
        out[j] = Box9(c, stride);
        if (pair) out[j + 1] = Box9(c + 1, stride);
        if (row_pair) {
          out[j + stride] = Box9(c + stride, stride);
          if (pair) out[j + 1 + stride] = Box9(c + 1 + stride, stride);
        }
        continue;
      }
      const KernelLines& k = table.kernels[e];
      const int* off = offsets + e * kMaxLines;
      const uint8_t* t = transposed + size_t(j) * H + i;
      if (row_pair) {
        int s[4];
        if (k.transposed) {
          QuadSums(k, off, t, pair ? t + H : t, s);  // (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1)
          std::swap(s[1], s[2]);
        } else {
          QuadSums(k, off, c, c + stride, s);  // (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1)
        }
        out[j] = uint8_t(s[0] / kLineKernelTotal);
        out[j + stride] = uint8_t(s[2] / kLineKernelTotal);
        if (pair) {
          out[j + 1] = uint8_t(s[1] / kLineKernelTotal);
          out[j + 1 + stride] = uint8_t(s[3] / kLineKernelTotal);
        }
        continue;
      }
      int s0, s1;
      if (k.transposed) {
        ColumnPairSums(k, off, t, pair ? t + H : t, &s0, &s1);
      } else {
        RowPairSums(k, off, c, &s0, &s1);
      }
      out[j] = uint8_t(s0 / kLineKernelTotal);
      if (pair) out[j + 1] = uint8_t(s1 / kLineKernelTotal);
    }
    i = last_row + 1;
  }
}

}  // namespace kiv
