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

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/estimate_dimensions.h"
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

constexpr int kProfileLength = 24;
constexpr int kPointsPerSample = 8;
constexpr int kMaxExtrema = 10;
constexpr int kMinimum = 1;
constexpr int kMaximum = 2;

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
  int reach;  // largest |dx| or |dy| of any offset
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
        if (std::abs(o.dx) > table.reach) table.reach = std::abs(o.dx);
        if (std::abs(o.dy) > table.reach) table.reach = std::abs(o.dy);
      }
    }
  }
  return table;
}

const OffsetTable& Offsets() {
  static const OffsetTable table = BuildOffsetTable();
  return table;
}

struct Extrema {
  int count = 0;
  int kind[kMaxExtrema];
  int position[kMaxExtrema];
};

// True when one of the last two stored extrema is of this kind less than 3 positions before k.
bool TooClose(const Extrema& x, int kind, int k) {
  for (int back = 1; back <= 2 && back <= x.count; ++back) {
    const int i = x.count - back;
    if (x.kind[i] == kind && k - x.position[i] < 3) return true;
  }
  return false;
}

// Extremum past the tenth: dropped, the block is measured from the first ten.
void Store(Extrema* x, int kind, int k) {
  if (x->count >= kMaxExtrema) return;
  x->kind[x->count] = kind;
  x->position[x->count] = k;
  ++x->count;
}

int Abs(int v) { return v < 0 ? -v : v; }

}  // namespace

SampleOffset RidgeSampleOffset(int g, int k, int m) { return Offsets().at[g & 7][k][m]; }

int MeasureProfilePeriod(uint8_t* p, bool smooth) {
  if (smooth) {
    uint8_t q[kProfileLength];
    q[0] = uint8_t((p[0] + p[1]) / 2);
    for (int k = 1; k < kProfileLength - 1; ++k) q[k] = uint8_t((p[k - 1] + p[k] + p[k + 1]) / 3);
    q[kProfileLength - 1] = uint8_t((p[kProfileLength - 2] + p[kProfileLength - 1]) / 2);
    std::memcpy(p, q, sizeof q);
  }
  Extrema x;
  for (int k = 1; k < kProfileLength - 1; ++k) {
    const int u = p[k - 1], v = p[k], w = p[k + 1];
    if (v <= u && v <= w && (v < u || v < w)) {
      if (!TooClose(x, kMinimum, k) && v <= 230) Store(&x, kMinimum, k);
      continue;
    }
    if (v >= u && v >= w && (v > u || v > w)) {
      if (!TooClose(x, kMaximum, k) && v >= 20) Store(&x, kMaximum, k);
    }
  }
  for (int i = 1; i < x.count; ++i)
    if (x.kind[i] == x.kind[i - 1]) return -1;
  int minima = 0, maxima = 0;
  for (int i = 0; i < x.count; ++i) (x.kind[i] == kMinimum ? minima : maxima)++;
  int period;
  if (minima >= 2 || maxima >= 2) {
    const int kind = minima >= 2 ? kMinimum : kMaximum;
    int sum = 0, n = 0, previous = -1;
    for (int i = 0; i < x.count; ++i) {
      if (x.kind[i] != kind) continue;
      if (previous >= 0) {
        sum += x.position[i] - previous;
        ++n;
      }
      previous = x.position[i];
    }
    period = 10 * sum / n;
  } else if (x.count == 2) {
    period = 20 * (x.position[1] - x.position[0]);
  } else {
    return -1;
  }
  if (period < 40 || period > 200) return -1;

  const int tolerance = period > 110 ? 4 : period > 90 ? 3 : 2;
  const int contrast = period > 90 ? 25 : 15;
  int gap = 0;
  for (int i = 1; i < x.count; ++i) {
    const int len = x.position[i] - x.position[i - 1];
    if (gap != 0 && Abs(len - gap) > tolerance) return -3;
    if (Abs(p[x.position[i]] - p[x.position[i - 1]]) < contrast) return -4;
    gap = len;
  }
  return period;
}

void RefineRidgePeriods(int bw, int bh, int* periods, int* scratch) {
  const size_t blocks = size_t(bw) * size_t(bh);
  if (blocks == 0) return;
  int* cur = periods;
  int* next = scratch;
  // Neighbour agreement, in place.
  for (int i = 0; i < bh; ++i) {
    for (int j = 0; j < bw; ++j) {
      int& p = cur[size_t(i) * bw + j];
      if (p <= 0) continue;
      int sum = 0, n = 0;
      for (int y = i - 2; y <= i + 2; ++y) {
        if (y < 0 || y >= bh) continue;
        for (int x = j - 2; x <= j + 2; ++x) {
          if (x < 0 || x >= bw || (x == j && y == i)) continue;
          const int q = cur[size_t(y) * bw + x];
          if (q > 0) {
            sum += q;
            ++n;
          }
        }
      }
      if (n > 0 && Abs(sum / n - p) > 20) p = -2;
    }
  }

  // Weighted fill of the invalid inner blocks from the periods before this pass.
  std::memcpy(next, cur, sizeof(int) * blocks);
  for (int i = 1; i <= bh - 2; ++i) {
    for (int j = 1; j <= bw - 2; ++j) {
      if (cur[size_t(i) * bw + j] >= 0) continue;
      int sum = 0, wsum = 0;
      for (int dy = -3; dy <= 3; ++dy) {
        const int y = i + dy;
        if (y < 0 || y >= bh) continue;
        for (int dx = -3; dx <= 3; ++dx) {
          const int x = j + dx;
          if (x < 0 || x >= bw) continue;
          const int q = cur[size_t(y) * bw + x];
          if (q > 0) {
            sum += kFillWeights[dy + 3][dx + 3] * q;
            wsum += kFillWeights[dy + 3][dx + 3];
          }
        }
      }
      if (wsum > 0) next[size_t(i) * bw + j] = sum / wsum;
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
  for (int i = 1; i <= bh - 2; ++i) {
    for (int j = 1; j <= bw - 2; ++j) {
      if (cur[size_t(i) * bw + j] == 0) continue;
      int sum = 0, n = 0;
      for (int y = i - 1; y <= i + 1; ++y) {
        for (int x = j - 1; x <= j + 1; ++x) {
          const int q = cur[size_t(y) * bw + x];
          if (q > 0) {
            sum += q;
            ++n;
          }
        }
      }
      if (n > 0) next[size_t(i) * bw + j] = sum / n;
    }
  }
  std::swap(cur, next);

  if (cur != periods) std::memcpy(periods, cur, sizeof(int) * blocks);
}

size_t EstimateRidgePeriodsScratchSize(int width, int height) {
  return 2 * AlignUp(sizeof(int) * size_t(width / kBlockSize) * size_t(height / kBlockSize));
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

  // Linear offsets of the sample points, for blocks whose points all lie inside the image.
  int linear[8][kProfileLength][kPointsPerSample];
  for (int g = 0; g < 8; ++g)
    for (int k = 0; k < kProfileLength; ++k)
      for (int m = 0; m < kPointsPerSample; ++m)
        linear[g][k][m] = offsets.at[g][k][m].dy * width + offsets.at[g][k][m].dx;

  // One profile per measured block, and the period measured from it.
  for (int i = 1; i <= bh - 2; ++i) {
    for (int j = 1; j <= bw - 2; ++j) {
      const int g = sector.data[size_t(i) * bw + j];
      if (g == kNoSector) continue;
      const int cx = kBlockSize * j + kBlockSize / 2, cy = kBlockSize * i + kBlockSize / 2;
      const bool inside = cx - offsets.reach >= 0 && cx + offsets.reach < width &&
                          cy - offsets.reach >= 0 && cy + offsets.reach < height;
      uint8_t profile[kProfileLength];
      if (inside) {
        const uint8_t* c = work.data + size_t(cy) * width + cx;
        for (int k = 0; k < kProfileLength; ++k) {
          const int* o = linear[g & 7][k];
          const int sum =
              c[o[0]] + c[o[1]] + c[o[2]] + c[o[3]] + c[o[4]] + c[o[5]] + c[o[6]] + c[o[7]];
          profile[k] = uint8_t(sum / kPointsPerSample);
        }
      } else {
        for (int k = 0; k < kProfileLength; ++k) {
          const SampleOffset* o = offsets.at[g & 7][k];
          int sum = 0, n = 0;
          for (int m = 0; m < kPointsPerSample; ++m) {
            // A point outside the image still counts while its linear index lies in the image.
            const long long index = (long long)(cy + o[m].dy) * width + (cx + o[m].dx);
            if (index >= 0 && index < total) {
              sum += work.data[index];
              ++n;
            }
          }
          profile[k] = uint8_t(n == 0 ? 255 : sum / n);
        }
      }
      cur[size_t(i) * bw + j] = MeasureProfilePeriod(profile, true);
    }
  }

  RefineRidgePeriods(bw, bh, cur, next);
  for (size_t b = 0; b < blocks; ++b) period.data[b] = uint8_t(cur[b] & 0xFF);
}

}  // namespace kiv
