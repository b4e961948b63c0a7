// Ridge binarization. The threshold pass compares every pixel of rows and columns 8 .. size - 9
// with the oriented line filter of its direction sector (coarse direction plane, half scale) and of
// the size chosen by its block's ridge period: 0 (ridge) when the filter response divided by the
// kernel area is at most the kernel's weight sum, else 200; pixels without a usable direction
// (above 120) become 200, and the first and last 8 columns of those rows become 0. Then a 3 x 3
// majority vote over the result (sum below 909 -> 0, else 200), and an 8-pixel frame set to 200.
// The vote only matters inside the frame, so it is computed there alone (rows and columns
// 8 .. size - 9, reading the grey rows 7 and height - 8 as they are); every pixel outside ends as
// 200 either way. The filter reads unfiltered pixels only: results wait in a ring of eight rows,
// and a row is voted on (from the ring) and written back with its frame columns once the filter
// no longer reads its unfiltered pixels (four rows on). Reads the coarse direction plane (half
// scale) and the block ridge period plane.
#include "quality/ridgeflow/binarize_ridges.h"

#include <cstring>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/ridgeflow/binarize_ridges_kernels.h"
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

// Sectors 0, 1 and 2 of each size; the others are derived below.
constexpr int kSector0Size9[81] = {
    -106, -150, -184, -205, -213, -205, -184, -150, -106,  //
    0,    0,    0,    0,    0,    0,    0,    0,    0,     //
    35,   49,   61,   68,   70,   68,   61,   50,   35,    //
    46,   65,   80,   89,   92,   89,   80,   65,   46,    //
    49,   70,   86,   96,   100,  96,   86,   70,   49,    //
    46,   65,   80,   89,   92,   89,   80,   65,   46,    //
    35,   50,   61,   68,   70,   68,   61,   49,   35,    //
    0,    0,    0,    0,    0,    0,    0,    0,    0,     //
    -106, -150, -184, -205, -213, -205, -184, -150, -106,
};
constexpr int kSector1Size9[81] = {
    0,    11,   3,    -77,  -197, -280, -165, -45,  0,     //
    6,    40,   49,   36,   15,   -47,  -162, -258, -168,  //
    26,   56,   69,   73,   72,   54,   26,   0,    -84,   //
    43,   66,   81,   89,   91,   84,   71,   52,   24,    //
    45,   66,   82,   94,   100,  94,   82,   66,   45,    //
    24,   52,   71,   84,   91,   89,   81,   66,   43,    //
    -84,  0,    26,   54,   72,   73,   69,   56,   26,    //
    -168, -258, -162, -47,  15,   36,   49,   40,   6,     //
    0,    -45,  -165, -280, -197, -77,  3,    11,   0,
};
constexpr int kSector2Size9[81] = {
    0,    2,    31,   37,   8,   -160, -248, -17,  0,     //
    2,    37,   56,   61,   52,  11,   -185, -268, -17,   //
    31,   56,   73,   80,   77,  60,   12,   -185, -248,  //
    37,   61,   80,   92,   92,  83,   60,   11,   -160,  //
    8,    52,   77,   92,   100, 92,   77,   52,   8,     //
    -160, 11,   60,   83,   92,  92,   80,   61,   37,    //
    -248, -185, 12,   60,   77,  80,   73,   56,   31,    //
    -17,  -268, -185, 11,   52,  61,   56,   37,   2,     //
    0,    -17,  -248, -160, 8,   37,   31,   2,    0,
};
constexpr int kSector0Size7[49] = {
    -60, -92, -113, -120, -113, -92, -60,  //
    0,   0,   0,    0,    0,    0,   0,    //
    35,  54,  66,   70,   66,   54,  35,   //
    49,  76,  93,   100,  93,   76,  49,   //
    35,  54,  66,   70,   66,   54,  35,   //
    0,   0,   0,    0,    0,    0,   0,    //
    -60, -92, -113, -120, -113, -92, -60,
};
constexpr int kSector1Size7[49] = {
    1,    0,   -47,  -115, -136, -72, -10,   //
    18,   39,  31,   10,   -37,  -93, -124,  //
    39,   67,  74,   71,   47,   18,  -7,    //
    33,   61,  83,   100,  83,   61,  33,    //
    -7,   18,  47,   71,   74,   67,  39,    //
    -124, -93, -37,  10,   31,   39,  18,    //
    -10,  -72, -136, -115, -47,  0,   1,
};
constexpr int kSector2Size7[49] = {
    0,    18,   22,   -16, -132, -81,  0,     //
    18,   54,   58,   35,  -21,  -152, -81,   //
    22,   58,   86,   75,  41,   -21,  -132,  //
    -16,  35,   75,   100, 75,   35,   -16,   //
    -132, -21,  41,   75,  86,   58,   22,    //
    -81,  -152, -21,  35,  58,   54,   18,    //
    0,    -81,  -132, -16, 22,   18,   0,
};
constexpr int kSector0Size5[25] = {
    -60, -104, -120, -104, -60,  //
    35,  61,   70,   61,   35,   //
    49,  86,   100,  86,   49,   //
    35,  61,   70,   61,   35,   //
    -60, -104, -120, -104, -60,
};
constexpr int kSector1Size5[25] = {
    10,  -15,  -111, -123, -53,  //
    36,  63,   69,   11,   -57,  //
    43,  77,   100,  77,   43,   //
    -57, 11,   69,   63,   36,   //
    -53, -123, -111, -15,  10,
};
constexpr int kSector2Size5[25] = {
    8,    34,   -9,  -141, -30,   //
    34,   71,   71,  -12,  -141,  //
    -9,   71,   100, 71,   -9,    //
    -141, -12,  71,  71,   34,    //
    -30,  -141, -9,  34,   8,
};

template <int N>
constexpr KernelSet<N> BuildKernelSet(const int (&s0)[N * N], const int (&s1)[N * N],
                                      const int (&s2)[N * N]) {
  KernelSet<N> set{};
  constexpr int r = N / 2;
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      set.weights[0][y * N + x] = s0[y * N + x];
      set.weights[1][y * N + x] = s1[y * N + x];
      set.weights[2][y * N + x] = s2[y * N + x];
      set.weights[3][y * N + x] = s1[x * N + y];
      set.weights[4][y * N + x] = s0[x * N + y];
    }
  }
  for (int g = 1; g <= 3; ++g)
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x)
        set.weights[8 - g][y * N + x] = set.weights[g][y * N + (N - 1 - x)];
  auto at = [](int dy, int dx) { return (dy + r) * N + (dx + r); };
  if (N == 9) {
    set.weights[4][at(-4, 0)] = 50;
    set.weights[4][at(3, 2)] = 50;
    set.weights[4][at(4, 0)] = 50;
    set.weights[4][at(-3, 2)] = 49;
  }
  if (N == 5) set.weights[4][at(2, 0)] = 50;
  for (int g = 0; g < 8; ++g) {
    int sum = 0;
    for (int i = 0; i < N * N; ++i) sum += set.weights[g][i];
    set.sums[g] = sum;
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < 16; ++x)
        set.lanes[g][y][x] = int16_t(x < N ? set.weights[g][y * N + x] : 0);
  }
  return set;
}

// Kernel rows weighted pixel by pixel.
struct PlainOps {
  static void CellSectors(const uint8_t* crow, int h0, int h1, uint8_t* sectors) {
    CellSectorsPlain(crow, h0, h1, sectors);
  }

  // Thresholds of the pixels c[0..15] and c[stride + 0..15] under one filter: pair by pair, with
  // the kernel's rows (its terms serve the vector levels).
  static void SixteenThresholds(const FilterTerms& f, const int* offsets, const uint8_t* c,
                                size_t stride, uint8_t* upper, uint8_t* lower) {
    (void)offsets;
    for (int x = 0; x < 2 * kBlockSize; x += 2) {
      if (f.size == 0)
        Quad<5>(c + x, stride, kSize5, f.sector, upper + x, lower + x);
      else if (f.size == 1)
        Quad<7>(c + x, stride, kSize7, f.sector, upper + x, lower + x);
      else
        Quad<9>(c + x, stride, kSize9, f.sector, upper + x, lower + x);
    }
  }

  // Thresholds of the pixels centre[0] and centre[1] (same kernel): 0 when the filter response
  // divided by the kernel area (truncated toward zero) is at most the kernel's weight sum, else
  // 200.
  template <int N>
  static void Pair(const uint8_t* centre, size_t stride, const KernelSet<N>& set, int sector,
                   uint8_t* out) {
    const uint8_t* p = WindowCorner<N>(centre, stride);
    int t0 = 0, t1 = 0;
    const int* w = set.weights[sector];
    for (int y = 0; y < N; ++y, p += stride)
      for (int x = 0; x < N; ++x) {
        t0 += w[y * N + x] * p[x];
        t1 += w[y * N + x] * p[x + 1];
      }
    out[0] = Threshold<N>(t0, set.sums[sector]);
    out[1] = Threshold<N>(t1, set.sums[sector]);
  }

  // The same for the pixel pairs of two rows (centre and centre + stride), which share every loaded
  // image row but the first and the last.
  template <int N>
  static void Quad(const uint8_t* centre, size_t stride, const KernelSet<N>& set, int sector,
                   uint8_t* upper, uint8_t* lower) {
    Pair<N>(centre, stride, set, sector, upper);
    Pair<N>(centre + stride, stride, set, sector, lower);
  }
};

constexpr int kFrame = 8;
constexpr int kResultRows = 8;  // rows e - 6 .. e + 1

}  // namespace

constexpr KernelSet<5> kSize5 = BuildKernelSet<5>(kSector0Size5, kSector1Size5, kSector2Size5);
constexpr KernelSet<7> kSize7 = BuildKernelSet<7>(kSector0Size7, kSector1Size7, kSector2Size7);
constexpr KernelSet<9> kSize9 = BuildKernelSet<9>(kSector0Size9, kSector1Size9, kSector2Size9);

namespace {

template <int N>
constexpr FilterTerms BuildFilterTerms(const KernelSet<N>& set, int sector) {
  FilterTerms f{};
  f.size = N == 5 ? 0 : N == 7 ? 1 : 2;
  f.sector = sector;
  f.limit = set.sums[sector];
  f.area = N * N;
  constexpr int r = N / 2;
  const int* w = set.weights[sector];
  auto at = [&](int dy, int dx) { return w[(dy + r) * N + dx + r]; };
  auto add = [&](int dy, int dx, int weight) {
    f.dy[f.count] = int8_t(dy);
    f.dx[f.count] = int8_t(dx);
    f.weight[f.count++] = int16_t(weight);
  };
  // The half-plane dy < 0, or dy = 0 and dx < 0: mirrored terms where both weights agree, then
  // single ones where they differ.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) f.mirrored = f.count;
    for (int dy = -r; dy <= 0; ++dy)
      for (int dx = -r; dx <= r && (dy < 0 || dx < 0); ++dx) {
        const int a = at(dy, dx), b = at(-dy, -dx);
        if (pass == 0 && a == b && a != 0) add(dy, dx, a);
        if (pass == 1 && a != b) {
          if (a != 0) add(dy, dx, a);
          if (b != 0) add(-dy, -dx, b);
        }
      }
  }
  if (at(0, 0) != 0) add(0, 0, at(0, 0));
  for (int t = 0; t < f.count; t += 2) {
    const int lo = f.weight[t], hi = t + 1 < f.count ? f.weight[t + 1] : 0;
    f.pairs[t / 2] = int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
  }
  return f;
}

template <int N>
constexpr void BuildFilterTermsOfSize(const KernelSet<N>& set, FilterTerms* terms) {
  for (int g = 0; g < 8; ++g) terms[g] = BuildFilterTerms<N>(set, g);
}

constexpr FilterTermTable BuildFilterTermTable() {
  FilterTermTable table{};
  BuildFilterTermsOfSize<5>(kSize5, table.terms[0]);
  BuildFilterTermsOfSize<7>(kSize7, table.terms[1]);
  BuildFilterTermsOfSize<9>(kSize9, table.terms[2]);
  return table;
}

}  // namespace

constexpr FilterTermTable kFilterTerms = BuildFilterTermTable();

namespace {

void ThresholdRowsPlain(const uint8_t* src, size_t stride, const uint8_t* crow, const uint8_t* prow,
                        int left, int right, bool two, uint8_t* res0, uint8_t* res1,
                        uint8_t* groups) {
  ThresholdRows<PlainOps>(src, stride, crow, prow, left, right, two, res0, res1, groups);
}

void OrientedThresholdFourPlain(const int* totals, int limit, int area, uint8_t* results) {
  for (int n = 0; n < 4; ++n) results[n] = OrientedThreshold(totals[n], limit, area);
}

void VoteRowPlain(const uint8_t* above, const uint8_t* current, const uint8_t* below, int left,
                  int right, uint8_t* out) {
  for (int j = left; j <= right; ++j) out[j] = Vote(above, current, below, j);
}

}  // namespace

const BinarizeRidgesKernels BinarizeRidgesKernels::kPlain = {
    ThresholdRowsPlain, OrientedThresholdFourPlain, VoteRowPlain};

OrientedKernel OrientedFilter(int size, int sector) {
  sector &= 7;
  switch (size) {
    case 0:
      return {2, kSize5.sums[sector], kSize5.weights[sector]};
    case 2:
      return {4, kSize9.sums[sector], kSize9.weights[sector]};
    default:
      return {3, kSize7.sums[sector], kSize7.weights[sector]};
  }
}

size_t BinarizeRidgesScratchSize(int width, int height) {
  (void)height;
  return AlignUp(size_t(width) * kResultRows) + AlignUp(GroupRowsSize(width));
}

void BinarizeRidges(ConstPlaneView coarse, ConstPlaneView period, PlaneView work,
                    uint8_t* scratch) {
  const int width = work.width, height = work.height;
  if (width <= 0 || height <= 0) return;
  const BinarizeRidgesKernels& kernels = KernelsFor<BinarizeRidgesKernels>(CurrentVectorLevel());
  const size_t stride = size_t(width);
  const int w2 = width / 2, bw = width / kBlockSize;
  uint8_t* results = scratch;
  uint8_t* groups = scratch + AlignUp(stride * kResultRows);
  int* offsets = reinterpret_cast<int*>(groups);
  for (int size = 0; size < 3; ++size)
    for (int sector = 0; sector < 8; ++sector) {
      const FilterTerms& f = kFilterTerms.terms[size][sector];
      for (int t = 0; t < f.count; ++t)
        offsets[(size * 8 + sector) * kMaxTerms + t] = f.dy[t] * width + f.dx[t];
    }

  const int first = kFrame, last = height - 1 - kFrame;  // rows
  const int left = kFrame, right = width - 1 - kFrame;   // columns
  if (first <= last && left <= right) {
    // The rows around a row to vote on: the threshold's results, and the grey rows 7 and
    // height - 8 as they are.
    auto resultRow = [&](int r) -> const uint8_t* {
      return r < first || r > last ? work.data + size_t(r) * stride
                                   : results + size_t(r % kResultRows) * stride;
    };
    // The vote of row v (its results and those of the rows beside it known), the frame's columns
    // 200.
    auto vote = [&](int v) {
      uint8_t* out = work.data + size_t(v) * stride;
      kernels.voteRow(resultRow(v - 1), resultRow(v), resultRow(v + 1), left, right, out);
      std::memset(out, kValleyPixel, size_t(left));
      std::memset(out + right + 1, kValleyPixel, size_t(width - 1 - right));
    };
    // Rows 2h and 2h + 1 share their half-scale cells and blocks (first = 8 is even): they are
    // filtered together. A row is voted on and written back once the filter no longer reads its
    // pixels (four rows on) and the results beside it are known.
    int voted = first;  // next row to vote on
    for (int e = first; e <= last;) {
      const bool two = e + 1 <= last;
      uint8_t* res0 = results + size_t(e % kResultRows) * stride;
      uint8_t* res1 = results + size_t((e + 1) % kResultRows) * stride;
      std::memset(res0, kRidgePixel, stride);  // the first and last 8 columns become 0
      if (two) std::memset(res1, kRidgePixel, stride);
      const uint8_t* crow = coarse.data + size_t(e / 2) * size_t(w2);
      const uint8_t* prow = period.data + size_t(e / kBlockSize) * size_t(bw);
      const uint8_t* src = work.data + size_t(e) * stride;
      // Pixels 2h and 2h + 1 share their half-scale cell and their block (left = 8 is even), so
      // they are filtered as a pair; a last single pixel is written through a spare byte.
      kernels.thresholdRows(src, stride, crow, prow, left, right, two, res0, res1, groups);
      e += two ? 2 : 1;
      // The filter reads the image from row e - 4 on.
      for (; voted <= e - 5; ++voted) vote(voted);
    }
    for (; voted <= last; ++voted) vote(voted);
  }

  // The frame rows (every row when the frame leaves no column inside) are 200.
  for (int e = 0; e < height; ++e)
    if (e < first || e > last || left > right)
      std::memset(work.data + size_t(e) * stride, kValleyPixel, stride);
}

}  // namespace kiv
