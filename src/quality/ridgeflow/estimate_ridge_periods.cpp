// Ridge period estimation. For every inner block whose sector is not 8, 24 samples across the
// ridges (each the mean of 8 pixels along the ridge) form a grey profile; its minima (ridges) and
// maxima (valleys) give the period in tenths of a pixel. Implausible (-1), irregular (-3) and
// weak (-4) profiles and periods out of line with their neighbours (-2) are marked invalid; the
// invalid blocks are then filled by a weighted mean of valid neighbours, by gap filling along the
// rows and the columns, and all periods are smoothed over 3 x 3 blocks. The block ridge period
// plane receives the low 8 bits of every period (0 on the outer ring and for sector 8).
#include "quality/ridgeflow/estimate_ridge_periods.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/ridgeflow/estimate_ridge_periods_kernels.h"
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

constexpr int kProfileLength = kRidgeProfileLength;
constexpr int kPointsPerSample = kRidgeProfilePoints;
constexpr int kMaxExtrema = 10;

// Offsets of sector 4 (vertical ridges), a table of its own (they do not follow the rotation):
// [k][m] = (dx, dy).
constexpr int8_t kSector4Offsets[kProfileLength][kPointsPerSample][2] = {
    {{-13, -4}, {-13, -3}, {-13, -2}, {-12, -1}, {-12, 0}, {-12, 1}, {-12, 2}, {-12, 3}},
    {{-12, -4}, {-12, -3}, {-12, -2}, {-11, -1}, {-11, 0}, {-11, 1}, {-11, 2}, {-11, 3}},
    {{-11, -4}, {-11, -3}, {-11, -2}, {-10, -1}, {-10, 0}, {-10, 1}, {-10, 2}, {-10, 3}},
    {{-10, -4}, {-10, -3}, {-10, -2}, {-9, -1}, {-9, 0}, {-9, 1}, {-9, 2}, {-9, 3}},
    {{-9, -4}, {-9, -3}, {-9, -2}, {-8, -1}, {-8, 0}, {-9, 1}, {-9, 2}, {-8, 3}},
    {{-8, -4}, {-8, -3}, {-8, -2}, {-8, -1}, {-7, 0}, {-7, 1}, {-7, 2}, {-7, 3}},
    {{-7, -4}, {-7, -3}, {-7, -2}, {-7, -1}, {-6, 0}, {-6, 1}, {-6, 2}, {-6, 3}},
    {{-6, -4}, {-6, -3}, {-6, -2}, {-6, -1}, {-5, 0}, {-5, 1}, {-5, 2}, {-5, 3}},
    {{-5, -4}, {-5, -3}, {-5, -2}, {-5, -1}, {-4, 0}, {-5, 1}, {-4, 2}, {-4, 3}},
    {{-4, -4}, {-4, -3}, {-4, -2}, {-4, -1}, {-3, 0}, {-3, 1}, {-3, 2}, {-3, 3}},
    {{-3, -4}, {-3, -3}, {-3, -2}, {-3, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-2, 3}},
    {{-2, -4}, {-2, -3}, {-2, -2}, {-2, -1}, {-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}},
    {{-1, -4}, {-1, -3}, {-1, -2}, {-1, -1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}},
    {{0, -5}, {0, -4}, {0, -3}, {0, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}},
    {{1, -5}, {1, -4}, {1, -3}, {1, -2}, {2, -1}, {2, 0}, {2, 1}, {2, 2}},
    {{2, -5}, {2, -4}, {2, -3}, {2, -2}, {3, -1}, {3, 0}, {3, 1}, {3, 2}},
    {{3, -5}, {3, -4}, {3, -3}, {3, -2}, {4, -1}, {4, 0}, {4, 1}, {4, 2}},
    {{4, -5}, {4, -4}, {4, -3}, {4, -2}, {5, -1}, {5, 0}, {5, 1}, {5, 2}},
    {{5, -5}, {5, -4}, {5, -3}, {5, -2}, {6, -1}, {6, 0}, {6, 1}, {6, 2}},
    {{6, -5}, {6, -4}, {6, -3}, {6, -2}, {7, -1}, {7, 0}, {7, 1}, {7, 2}},
    {{7, -5}, {7, -4}, {7, -3}, {7, -2}, {8, -1}, {8, 0}, {8, 1}, {8, 2}},
    {{8, -5}, {8, -4}, {8, -3}, {9, -2}, {9, -1}, {9, 0}, {9, 1}, {9, 2}},
    {{9, -5}, {9, -4}, {9, -3}, {10, -2}, {10, -1}, {10, 0}, {10, 1}, {10, 2}},
    {{10, -5}, {10, -4}, {10, -3}, {11, -2}, {11, -1}, {11, 0}, {11, 1}, {11, 2}},
};

constexpr int kFillWeights[7][7] = {
    {0, 0, 1, 2, 1, 0, 0},       {0, 3, 13, 22, 13, 3, 0},   {1, 13, 59, 97, 59, 13, 1},
    {2, 22, 97, 159, 97, 22, 2}, {1, 13, 59, 97, 59, 13, 1}, {0, 3, 13, 22, 13, 3, 0},
    {0, 0, 1, 2, 1, 0, 0},
};

struct OffsetTable {
  SampleOffset at[8][kProfileLength][kPointsPerSample];
};

// Position k lies n = 12 - k pixels across the ridge and point m t = m - 4 pixels along it. The
// products are kept apart from the sums so that no fused multiply-add changes a floor.
OffsetTable BuildOffsetTable() {
  OffsetTable table{};
  for (int g = 0; g < 8; ++g) {
    const double theta = g * 3.14159265358979323846 / 8;
    const double c = std::cos(theta), s = std::sin(theta);
    for (int k = 0; k < kProfileLength; ++k) {
      for (int m = 0; m < kPointsPerSample; ++m) {
        SampleOffset& o = table.at[g][k][m];
        if (g == 4) {
          o.dx = kSector4Offsets[k][m][0];
          o.dy = kSector4Offsets[k][m][1];
        } else {
          const double t = m - 4, n = 12 - k;
          volatile double tc = t * c, ns = n * s, ts = t * s, nc = n * c;
          o.dx = int8_t(std::floor(tc - ns));
          o.dy = int8_t(std::floor(ts + nc));
        }
      }
    }
  }
  return table;
}

const OffsetTable& Offsets() {
  static const OffsetTable table = BuildOffsetTable();
  return table;
}

int Abs(int v) { return v < 0 ? -v : v; }

// A period as it enters the neighbour sums: period x 32 + 1 for a positive period (the low five
// bits count, up to 25 blocks), 0 otherwise.
inline int Packed(int q) { return q > 0 ? q * 32 + 1 : 0; }

// out[j] = the packed periods of row[j - R .. j + R] inside the row, for a row of n blocks.
template <int R>
void PackedRowSums(const int* row, int n, int* out) {
  auto edge = [&](int j) {
    int s = 0;
    for (int x = j - R < 0 ? 0 : j - R; x <= j + R && x < n; ++x) s += Packed(row[x]);
    out[j] = s;
  };
  int j = 0;
  for (; j < R && j < n; ++j) edge(j);
  for (; j < n - R; ++j) {
    int s = 0;
    for (int d = -R; d <= R; ++d) s += Packed(row[j + d]);
    out[j] = s;
  }
  for (; j < n; ++j) edge(j);
}

// sum / n for 1 <= n <= 9 as (sum x kNinthsReciprocals[n]) >> 16, exact for every sum up to
// kReciprocalLimit (9 x 200 is the largest sum of nine periods).
constexpr uint32_t kNinthsReciprocals[10] = {0,     65536, 32768, 21846, 16384,
                                             13108, 10923, 9363,  8192,  7282};
constexpr int kReciprocalLimit = 4095;

constexpr bool NinthsReciprocalsExact() {
  for (uint32_t n = 1; n <= 9; ++n)
    for (uint32_t sum = 0; sum <= kReciprocalLimit; ++sum)
      if (((sum * kNinthsReciprocals[n]) >> 16) != sum / n) return false;
  return true;
}
static_assert(NinthsReciprocalsExact(), "the reciprocals must divide every sum exactly");

// The weights of the fill for the inner blocks three or more blocks from the border (every
// neighbour inside the plane): each row's non-zero weights spelt out.
inline int64_t InnerFillSum(const int* p, ptrdiff_t stride) {
  const int* r0 = p - 3 * stride;
  const int* r1 = r0 + stride;
  const int* r2 = r1 + stride;
  const int* r3 = p;
  const int* r4 = p + stride;
  const int* r5 = r4 + stride;
  const int* r6 = r5 + stride;
  auto w = [](int64_t weight, int v) { return weight * v; };
  const int64_t s0 = w(1, r0[-1]) + w(2, r0[0]) + w(1, r0[1]);
  const int64_t s1 = w(3, r1[-2]) + w(13, r1[-1]) + w(22, r1[0]) + w(13, r1[1]) + w(3, r1[2]);
  const int64_t s2 = w(1, r2[-3]) + w(13, r2[-2]) + w(59, r2[-1]) + w(97, r2[0]) + w(59, r2[1]) +
                     w(13, r2[2]) + w(1, r2[3]);
  const int64_t s3 = w(2, r3[-3]) + w(22, r3[-2]) + w(97, r3[-1]) + w(159, r3[0]) + w(97, r3[1]) +
                     w(22, r3[2]) + w(2, r3[3]);
  const int64_t s4 = w(1, r4[-3]) + w(13, r4[-2]) + w(59, r4[-1]) + w(97, r4[0]) + w(59, r4[1]) +
                     w(13, r4[2]) + w(1, r4[3]);
  const int64_t s5 = w(3, r5[-2]) + w(13, r5[-1]) + w(22, r5[0]) + w(13, r5[1]) + w(3, r5[2]);
  const int64_t s6 = w(1, r6[-1]) + w(2, r6[0]) + w(1, r6[1]);
  return s0 + s1 + s2 + s3 + s4 + s5 + s6;
}

}  // namespace

SampleOffset RidgeSampleOffset(int g, int k, int m) { return Offsets().at[g & 7][k][m]; }

namespace {

// Index of the lowest set bit of a non-zero word.
inline int LowestBit(uint32_t m) {
#if defined(_MSC_VER)
  unsigned long i;
  _BitScanForward(&i, m);
  return static_cast<int>(i);
#else
  return __builtin_ctz(m);
#endif
}

// q[k]: the mean of p[k] and its neighbours (two at the ends), truncated.
void SmoothProfile(const uint8_t* p, uint8_t* q) {
  q[0] = uint8_t((p[0] + p[1]) / 2);
  for (int k = 1; k < kProfileLength - 1; ++k) q[k] = uint8_t((p[k - 1] + p[k] + p[k + 1]) / 3);
  q[kProfileLength - 1] = uint8_t((p[kProfileLength - 2] + p[kProfileLength - 1]) / 2);
}

// The extremum masks of RidgeProfile. A position is never both.
void ExtremumMasks(const uint8_t* p, uint32_t* minima, uint32_t* maxima) {
  uint32_t low = 0, high = 0;
  for (int k = 1; k < kProfileLength - 1; ++k) {
    const int u = p[k - 1], v = p[k], w = p[k + 1];
    const unsigned flat = (v == u) & (v == w);
    low |= uint32_t((v <= u) & (v <= w) & (flat ^ 1u) & (v <= 230)) << k;
    high |= uint32_t((v >= u) & (v >= w) & (flat ^ 1u) & (v >= 20)) << k;
  }
  *minima = low;
  *maxima = high;
}

void MeasureRidgeProfilePlain(const uint8_t* centre, const int* offsets, RidgeProfile* out) {
  uint8_t profile[kProfileLength];
  for (int k = 0; k < kProfileLength; ++k) {
    const int* o = offsets + k * kPointsPerSample;
    const int sum = centre[o[0]] + centre[o[1]] + centre[o[2]] + centre[o[3]] + centre[o[4]] +
                    centre[o[5]] + centre[o[6]] + centre[o[7]];
    profile[k] = uint8_t(sum / kPointsPerSample);
  }
  SmoothProfile(profile, out->smoothed);
  ExtremumMasks(out->smoothed, &out->minima, &out->maxima);
}

void MeasureRidgeProfilePairPlain(const uint8_t* a, const uint8_t* b, const int* offsets,
                                  RidgeProfile* outA, RidgeProfile* outB) {
  MeasureRidgeProfilePlain(a, offsets, outA);
  MeasureRidgeProfilePlain(b, offsets, outB);
}

}  // namespace

const RidgeProfileKernels RidgeProfileKernels::kPlain = {MeasureRidgeProfilePlain,
                                                         MeasureRidgeProfilePairPlain};

int PeriodOfExtrema(const uint8_t* p, uint32_t minima, uint32_t maxima) {
  // The extrema in order, the first ten kept. An extremum of the kind of one of the last two
  // kept, less than 3 positions after it, is dropped. Kept extrema must alternate in kind: two
  // of one kind in a row make the profile unusable at once. position[0] and [1] stand before the
  // profile, so that the last two kept always exist.
  int position[kMaxExtrema + 2];
  position[0] = position[1] = -kProfileLength;
  int count = 0;
  uint32_t last = 2;   // kind of the last kept: 1 minimum, 0 maximum, 2 none yet
  uint32_t first = 2;  // kind of the first kept
  for (uint32_t all = minima | maxima; all != 0; all &= all - 1) {
    const int k = LowestBit(all);
    const uint32_t t = (minima >> k) & 1u;
    const bool same = t == last;
    if (same && k - position[count + 1] >= 3) return -1;
    // Of kind t, the last kept when same, else the one before it.
    const bool keep = !same && k - position[count] >= 3;
    position[count + 2] = k;
    first = count == 0 && keep ? t : first;
    last = keep ? t : last;
    count += keep;
    if (count == kMaxExtrema) break;
  }
  const int* at = position + 2;
  int period;
  if (count >= 3) {
    // Two or more of one kind: the mean distance between the extrema of that kind, minima first.
    const int from = first == 1 || count < 4 ? 0 : 1;
    const int to = from + 2 * ((count - 1 - from) / 2);
    period = 10 * (at[to] - at[from]) / ((to - from) / 2);
  } else if (count == 2) {
    period = 20 * (at[1] - at[0]);
  } else {
    return -1;
  }
  if (period < 40 || period > 200) return -1;

  // The first pair of neighbours whose distance differs too much from the one before (-3) or
  // whose values differ too little (-4) decides; -3 first for one pair.
  const int tolerance = period > 110 ? 4 : period > 90 ? 3 : 2;
  const int contrast = period > 90 ? 25 : 15;
  uint32_t irregular = 0, weak = 0;
  for (int i = 1; i < count; ++i) {
    const int len = at[i] - at[i - 1];
    const int gap = i > 1 ? at[i - 1] - at[i - 2] : len;
    irregular |= uint32_t(Abs(len - gap) > tolerance) << i;
    weak |= uint32_t(Abs(p[at[i]] - p[at[i - 1]]) < contrast) << i;
  }
  if ((irregular | weak) == 0) return period;
  return (irregular & ((irregular | weak) & (0u - (irregular | weak)))) != 0 ? -3 : -4;
}

int MeasureProfilePeriod(uint8_t* p, bool smooth) {
  if (smooth) {
    uint8_t q[kProfileLength];
    SmoothProfile(p, q);
    std::memcpy(p, q, sizeof q);
  }
  uint32_t minima, maxima;
  ExtremumMasks(p, &minima, &maxima);
  return PeriodOfExtrema(p, minima, maxima);
}

void RefineRidgePeriods(int bw, int bh, int* periods, int* scratch) {
  const size_t blocks = size_t(bw) * size_t(bh);
  if (blocks == 0) return;
  int* cur = periods;
  int* next = scratch;
  int* sums = scratch + blocks;

  // Neighbour agreement, in place: a period more than 20 from the mean of the positive periods
  // of its 5 x 5 window (itself left out) becomes -2, and no longer counts for the blocks after
  // it. The window sums are packed row sums (sums, row by row) added over the window's rows; a
  // period that becomes -2 is taken out of its row's sums at once.
  for (int i = 0; i < bh; ++i) PackedRowSums<2>(cur + size_t(i) * bw, bw, sums + size_t(i) * bw);
  for (int i = 0; i < bh; ++i) {
    const int y0 = i - 2 < 0 ? 0 : i - 2, y1 = i + 2 > bh - 1 ? bh - 1 : i + 2;
    int* row = cur + size_t(i) * bw;
    for (int j = 0; j < bw; ++j) {
      const int p = row[j];
      if (p <= 0) continue;
      int window = -Packed(p);
      for (int y = y0; y <= y1; ++y) window += sums[size_t(y) * bw + j];
      const int n = window & 31, sum = window >> 5;
      // |sum / n - p| > 20 for the truncated mean, without the division.
      if (n > 0 && (sum >= (p + 21) * n || sum < (p - 20) * n)) {
        row[j] = -2;
        int* rowSums = sums + size_t(i) * bw;
        for (int x = j - 2 < 0 ? 0 : j - 2; x <= j + 2 && x < bw; ++x) rowSums[x] -= Packed(p);
      }
    }
  }

  // Weighted fill of the invalid inner blocks from the periods before this pass. The positive
  // periods enter as period x 1024 + 1, so that one weighted sum holds the weighted periods
  // (above bit 10) and the weights (below: at most 1003).
  std::memcpy(next, cur, sizeof(int) * blocks);
  for (size_t b = 0; b < blocks; ++b) sums[b] = cur[b] > 0 ? cur[b] * 1024 + 1 : 0;
  for (int i = 1; i <= bh - 2; ++i) {
    const int dy0 = i - 3 < 0 ? -i : -3, dy1 = i + 3 > bh - 1 ? bh - 1 - i : 3;
    for (int j = 1; j <= bw - 2; ++j) {
      if (cur[size_t(i) * bw + j] >= 0) continue;
      int64_t acc = 0;
      if (i >= 3 && i <= bh - 4 && j >= 3 && j <= bw - 4) {
        acc = InnerFillSum(sums + size_t(i) * bw + j, bw);
      } else {
        const int dx0 = j - 3 < 0 ? -j : -3, dx1 = j + 3 > bw - 1 ? bw - 1 - j : 3;
        for (int dy = dy0; dy <= dy1; ++dy) {
          const int* in = sums + size_t(i + dy) * bw + j;
          const int* weights = kFillWeights[dy + 3] + 3;
          for (int dx = dx0; dx <= dx1; ++dx) acc += int64_t(weights[dx]) * in[dx];
        }
      }
      const int wsum = int(acc & 1023);
      if (wsum > 0) next[size_t(i) * bw + j] = int((acc >> 10) / wsum);
    }
  }
  std::swap(cur, next);

  // Gap filling along the rows, then along the columns. A line of n inner cells is read
  // from `in` (stride apart) and written to `out`; only cells non-zero in `in` are written.
  auto fillLine = [](const int* in, int* out, ptrdiff_t stride, int n) {
    auto at = [&](int c) { return in[c * stride]; };
    auto put = [&](int c, int v) {
      if (at(c) != 0) out[c * stride] = v;
    };
    int s = -1;
    for (int j = 1; j <= n - 2; ++j) {
      if (j >= 2 && at(j) > 0 && at(j - 1) <= 0) {
        if (s >= 0) {
          const int step = (at(s) - at(j)) / (j - s);
          for (int d = 1; d <= j - s - 1; ++d) put(j - d, at(j) + d * step);
        } else {
          for (int c = 1; c < j; ++c) put(c, at(j));
        }
        s = -1;
      }
      if (at(j) > 0 && at(j + 1) <= 0) s = j;
    }
    if (s >= 0)
      for (int c = s + 1; c <= n - 2; ++c) put(c, at(s));
  };
  std::memcpy(next, cur, sizeof(int) * blocks);
  for (int i = 1; i <= bh - 2; ++i) fillLine(cur + size_t(i) * bw, next + size_t(i) * bw, 1, bw);
  std::swap(cur, next);
  std::memcpy(next, cur, sizeof(int) * blocks);
  for (int j = 1; j <= bw - 2; ++j) fillLine(cur + j, next + j, bw, bh);
  std::swap(cur, next);

  // 3 x 3 mean of the positive periods, from the periods before this pass.
  std::memcpy(next, cur, sizeof(int) * blocks);
  for (int i = 0; i < bh; ++i) PackedRowSums<1>(cur + size_t(i) * bw, bw, sums + size_t(i) * bw);
  for (int i = 1; i <= bh - 2; ++i) {
    const int* row = cur + size_t(i) * bw;
    const int* above = sums + size_t(i - 1) * bw;
    const int* here = above + bw;
    const int* below = here + bw;
    int* out = next + size_t(i) * bw;
    for (int j = 1; j <= bw - 2; ++j) {
      if (row[j] == 0) continue;
      const int window = above[j] + here[j] + below[j];
      const int n = window & 31, sum = window >> 5;
      if (n > 0)
        out[j] =
            sum <= kReciprocalLimit ? int((uint32_t(sum) * kNinthsReciprocals[n]) >> 16) : sum / n;
    }
  }
  std::swap(cur, next);

  if (cur != periods) std::memcpy(periods, cur, sizeof(int) * blocks);
}

size_t EstimateRidgePeriodsScratchSize(int width, int height) {
  const size_t blocks = size_t(width / kBlockSize) * size_t(height / kBlockSize);
  return AlignUp(sizeof(int) * blocks) + 2 * sizeof(int) * blocks;
}

void EstimateRidgePeriods(ConstPlaneView work, ConstPlaneView sector, PlaneView period,
                          uint8_t* scratch) {
  const int width = work.width, height = work.height;
  const int bw = width / kBlockSize, bh = height / kBlockSize;
  const size_t blocks = size_t(bw) * size_t(bh);
  if (blocks == 0) return;
  int* cur = reinterpret_cast<int*>(scratch);
  int* next = reinterpret_cast<int*>(scratch + AlignUp(sizeof(int) * blocks));
  std::memset(cur, 0, sizeof(int) * blocks);
  const OffsetTable& offsets = Offsets();
  const long long total = (long long)width * height;
  const RidgeProfileKernels& kernels = KernelsFor<RidgeProfileKernels>(CurrentVectorLevel());
  const auto measure = kernels.measure;
  const auto measurePair = kernels.measurePair;

  // Linear offsets of the sample points, and the least and greatest of each sector's.
  int linear[8][kProfileLength][kPointsPerSample];
  int lowest[8], highest[8];
  for (int g = 0; g < 8; ++g) {
    lowest[g] = highest[g] = 0;
    for (int k = 0; k < kProfileLength; ++k)
      for (int m = 0; m < kPointsPerSample; ++m) {
        const int o = offsets.at[g][k][m].dy * width + offsets.at[g][k][m].dx;
        linear[g][k][m] = o;
        lowest[g] = o < lowest[g] ? o : lowest[g];
        highest[g] = o > highest[g] ? o : highest[g];
      }
  }

  // One profile per measured block, and the period measured from it. The points count by their
  // linear index: a block whose points all have one in the image (a point past the left or right
  // edge reads the row before or after) takes the kernel; two neighbouring blocks of one sector
  // are measured together.
  auto inside = [&](int i, int j, int g) {
    const long long base =
        (long long)(kBlockSize * i + kBlockSize / 2) * width + (kBlockSize * j + kBlockSize / 2);
    return base + lowest[g] >= 0 && base + highest[g] < total;
  };
  for (int i = 1; i <= bh - 2; ++i) {
    const uint8_t* sectorRow = sector.data + size_t(i) * bw;
    int* out = cur + size_t(i) * bw;
    for (int j = 1; j <= bw - 2; ++j) {
      const int g = sectorRow[j];
      if (g == kNoSector) continue;
      const int cx = kBlockSize * j + kBlockSize / 2, cy = kBlockSize * i + kBlockSize / 2;
      const uint8_t* centre = work.data + size_t(cy) * width + cx;
      if (inside(i, j, g & 7)) {
        RidgeProfile a;
        if (j + 1 <= bw - 2 && sectorRow[j + 1] == g && inside(i, j + 1, g & 7)) {
          RidgeProfile b;
          measurePair(centre, centre + kBlockSize, &linear[g & 7][0][0], &a, &b);
          out[j] = PeriodOfExtrema(a.smoothed, a.minima, a.maxima);
          out[j + 1] = PeriodOfExtrema(b.smoothed, b.minima, b.maxima);
          ++j;
          continue;
        }
        measure(centre, &linear[g & 7][0][0], &a);
        out[j] = PeriodOfExtrema(a.smoothed, a.minima, a.maxima);
        continue;
      }
      uint8_t profile[kProfileLength];
      const long long base = (long long)cy * width + cx;
      for (int k = 0; k < kProfileLength; ++k) {
        const int* o = linear[g & 7][k];
        int sum = 0, n = 0;
        for (int m = 0; m < kPointsPerSample; ++m) {
          // A point outside the image still counts while its linear index lies in the image.
          const long long index = base + o[m];
          if (index >= 0 && index < total) {
            sum += work.data[index];
            ++n;
          }
        }
        profile[k] = uint8_t(n == 0 ? 255 : sum / n);
      }
      out[j] = MeasureProfilePeriod(profile, true);
    }
  }

  RefineRidgePeriods(bw, bh, cur, next);
  for (size_t b = 0; b < blocks; ++b) period.data[b] = uint8_t(cur[b] & 0xFF);
}

}  // namespace kiv
