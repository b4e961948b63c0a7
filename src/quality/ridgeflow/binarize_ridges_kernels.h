// The kernels of the ridge binarization (internal to binarize_ridges*.cpp and its tests): the
// oriented filters of the three sizes, the kernel table, and ThresholdRows, the pass over the
// pixel pairs of one row or row pair, written once over the operations of one vector level (Ops:
// plain in binarize_ridges.cpp, SSE2 and AVX2 in the files beside it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/ridgeflow/binarize_ridges.h"
#include "support/vector_dispatch.h"

namespace kiv {

// All 8 sectors of one size, derived from sectors 0..2: sector 3 is sector 1 transposed, sector
// 8 - g is sector g mirrored left to right, sector 4 is sector 0 transposed with a few weights
// that differ from the plain transpose.
template <int N>
struct KernelSet {
  int weights[8][N * N];
  int sums[8];
  // The same weights as 16-bit lanes, 16 per kernel row (zero beyond the row), for the
  // multiply-adds of the threshold step.
  alignas(16) int16_t lanes[8][N][16];
};

extern const KernelSet<5> kSize5;
extern const KernelSet<7> kSize7;
extern const KernelSet<9> kSize9;

// One oriented filter as a list of terms, for the pixels of a row at once: a term is a pixel
// offset (dy, dx) from the centre with its weight. The filters are symmetric through their centre
// (but for a few weights of sector 4), so the first `mirrored` terms stand for the pixels at
// (dy, dx) and (-dy, -dx), which are added first (at most 510, a 16-bit lane); the others, the
// centre among them, for one pixel. Zero weights have no term. Two terms are weighted with one
// multiply-add of 16-bit lanes: pairs[n] holds the weights of terms 2n and 2n + 1 as two 16-bit
// halves (a zero weight after an odd last term). The products and sums are the same integers as
// weight by weight.
constexpr int kMaxTerms = 48;
struct FilterTerms {
  int size;  // 0 = 5 x 5, 1 = 7 x 7, 2 = 9 x 9
  int sector;
  int count;
  int mirrored;
  int limit;  // the filter's weight sum
  int area;   // N x N
  int8_t dy[kMaxTerms];
  int8_t dx[kMaxTerms];
  int16_t weight[kMaxTerms];
  int32_t pairs[kMaxTerms / 2];
};
struct FilterTermTable {
  FilterTerms terms[3][8];  // [size][sector]
};
extern const FilterTermTable kFilterTerms;

// thresholdRows: the oriented thresholds of the pixels left .. right (in pairs) of row src and,
// when two, of the row below: results into res0 and res1; crow and prow are the row's coarse
// directions and block periods, groups GroupRowsSize(width) bytes of scratch. thresholdFour:
// OrientedThreshold of four totals at once, as the filter takes them (in one register where there
// is SSE2). voteRow: the majority vote of the pixels left .. right of one row (out) over their 3 x
// 3 neighbourhoods in the rows above, current and below (each read at columns left - 1 .. right +
// 1; out is none of them).
struct BinarizeRidgesKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const BinarizeRidgesKernels kPlain, kSse2, kAvx2;
  void (*thresholdRows)(const uint8_t* src, size_t stride, const uint8_t* crow, const uint8_t* prow,
                        int left, int right, bool two, uint8_t* res0, uint8_t* res1,
                        uint8_t* groups);
  void (*thresholdFour)(const int* totals, int limit, int area, uint8_t* results);
  void (*voteRow)(const uint8_t* above, const uint8_t* current, const uint8_t* below, int left,
                  int right, uint8_t* out);
};

// The scratch of thresholdRows: the terms' offsets (dy x width + dx) of every filter
// (kMaxTerms per filter, [size][sector]), which BinarizeRidges writes once, then two rows, the
// sectors of a row's cells and the sizes of its blocks.
constexpr size_t kTermOffsetsSize = sizeof(int) * 3 * 8 * kMaxTerms;
constexpr int GroupRowLength(int w2) { return w2 + 16; }
constexpr size_t GroupRowsSize(int width) {
  return kTermOffsetsSize + 2 * size_t(GroupRowLength(width / 2));
}

// The SSE2 thresholdFour and voteRow, which the AVX2 table shares.
void OrientedThresholdFourSse2(const int* totals, int limit, int area, uint8_t* results);
void VoteRowSse2(const uint8_t* above, const uint8_t* current, const uint8_t* below, int left,
                 int right, uint8_t* out);

// Helpers and the pass have internal linkage: each vector level's file compiles its own copy.
namespace {

// The vote of one pixel: the sum of its 3 x 3 neighbourhood (at most 2295) below 909 -> 0, else
// 200.
inline uint8_t Vote(const uint8_t* above, const uint8_t* current, const uint8_t* below, int j) {
  int sum = 0;
  for (int dx = -1; dx <= 1; ++dx) sum += above[j + dx] + current[j + dx] + below[j + dx];
  return sum < 909 ? kRidgePixel : kValleyPixel;
}

// The top left pixel of the N x N window around centre.
template <int N>
inline const uint8_t* WindowCorner(const uint8_t* centre, size_t stride) {
  return centre - ptrdiff_t(N / 2) * ptrdiff_t(stride) - N / 2;
}

// Sector of a direction code 0..120: 0..7 -> 0, 8..22 -> 1, ..., 98..112 -> 7, 113..120 -> 0.
inline int SectorOf(int d) { return ((d + 7) / 15) & 7; }

// The sector of a direction byte, kNoSector above 120 (no usable direction).
constexpr uint8_t kNoSector = 8;
inline uint8_t CellSector(uint8_t d) {
  return d > kDirectionSteps ? kNoSector : uint8_t(SectorOf(d));
}

// The cells h0 .. h1 - 1 of crow as sectors, cell by cell.
inline void CellSectorsPlain(const uint8_t* crow, int h0, int h1, uint8_t* sectors) {
  for (int h = h0; h < h1; ++h) sectors[h] = CellSector(crow[h]);
}

// Kernel size index of a period byte: 0 = 5 x 5 (36..60), 2 = 9 x 9 (105..255), else 1 = 7 x 7.
inline int SizeOf(int period) { return period >= 105 ? 2 : (period >= 36 && period <= 60) ? 0 : 1; }

template <int N>
inline uint8_t Threshold(int total, int limit) {
  return OrientedThreshold(total, limit, N * N);
}

inline void StoreResults(int j, int right, bool two, const uint8_t* upper, const uint8_t* lower,
                         uint8_t* res0, uint8_t* res1) {
  res0[j] = upper[0];
  if (j + 1 <= right) res0[j + 1] = upper[1];
  if (two) {
    res1[j] = lower[0];
    if (j + 1 <= right) res1[j + 1] = lower[1];
  }
}

// The pass: pixels 2h and 2h + 1 share their half-scale cell and block, so they are filtered
// as a pair (a last single pixel is written through a spare byte); with two, the pairs of both
// rows at once. In a row pair the eight pixels of a block's row (left = 8 is a block's first
// column) whose four cells have no usable direction are background at once, and the sixteen of two
// blocks' rows of one size whose eight cells share a sector are filtered together.
template <typename Ops>
void ThresholdRows(const uint8_t* src, size_t stride, const uint8_t* crow, const uint8_t* prow,
                   int left, int right, bool two, uint8_t* res0, uint8_t* res1, uint8_t* groups) {
  // In a row pair: the sector of every cell (kNoSector without a usable direction) and the filter
  // size of every block, from one pass over the row's cells and blocks.
  const int* offsets = reinterpret_cast<const int*>(groups);
  uint8_t* sectors = groups + kTermOffsetsSize;
  uint8_t* sizes = sectors + GroupRowLength(int(stride) / 2);
  if (two && left <= right) {
    Ops::CellSectors(crow, left / 2, right / 2 + 1, sectors);
    for (int b = left / kBlockSize; b <= right / kBlockSize; ++b)
      sizes[b] = uint8_t(SizeOf(prow[b]));
  }
  for (int j = left; j <= right; j += 2) {
    if (two && j % kBlockSize == 0 && j + kBlockSize - 1 <= right) {
      uint64_t eight;
      uint32_t four;
      std::memcpy(&four, sectors + j / 2, 4);
      if (four == 0x01010101u * kNoSector) {  // no usable direction: background
        std::memset(res0 + j, kValleyPixel, kBlockSize);
        std::memset(res1 + j, kValleyPixel, kBlockSize);
        j += kBlockSize - 2;
        continue;
      }
      // Two blocks' rows of one size whose eight cells share a sector: sixteen pixels at once.
      const int b = j / kBlockSize, sector = sectors[j / 2];
      if (j + 2 * kBlockSize - 1 <= right && sector != kNoSector && sizes[b] == sizes[b + 1]) {
        std::memcpy(&eight, sectors + j / 2, 8);
        if (eight == 0x0101010101010101u * uint64_t(sector)) {
          Ops::SixteenThresholds(kFilterTerms.terms[sizes[b]][sector],
                                 offsets + (sizes[b] * 8 + sector) * kMaxTerms, src + j, stride,
                                 res0 + j, res1 + j);
          j += 2 * kBlockSize - 2;
          continue;
        }
      }
    }
    uint8_t upper[2],
        lower[2] = {kValleyPixel, kValleyPixel};  // lower is only written (and read) for two rows
    const int d = crow[j / 2];
    if (d > kDirectionSteps) {
      upper[0] = upper[1] = lower[0] = lower[1] = kValleyPixel;
    } else {
      const int sector = SectorOf(d);
      const int size = SizeOf(prow[j / kBlockSize]);
      const uint8_t* c = src + j;
      if (size == 0) {
        if (two)
          Ops::template Quad<5>(c, stride, kSize5, sector, upper, lower);
        else
          Ops::template Pair<5>(c, stride, kSize5, sector, upper);
      } else if (size == 1) {
        if (two)
          Ops::template Quad<7>(c, stride, kSize7, sector, upper, lower);
        else
          Ops::template Pair<7>(c, stride, kSize7, sector, upper);
      } else {
        if (two)
          Ops::template Quad<9>(c, stride, kSize9, sector, upper, lower);
        else
          Ops::template Pair<9>(c, stride, kSize9, sector, upper);
      }
    }
    StoreResults(j, right, two, upper, lower, res0, res1);
  }
}

}  // namespace
}  // namespace kiv
