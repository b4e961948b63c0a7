// The estimator's own measurements and the final score (see score_quality.h). Integer sums over
// the full-scale planes, then the combination in IEEE double, each value truncated toward zero
// where it becomes an integer, every operation in the order of its expression.
#include "quality/score_quality.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/score_quality_kernels.h"

namespace kiv {
namespace {

constexpr uint8_t kForeground = 255;

// The model constants of the score.
// Balance: the shares of the vertical and the horizontal extent ratio in the balance score.
constexpr double kVerticalBalanceWeight = 40.0;
constexpr double kHorizontalBalanceWeight = 60.0;
// Area: the foreground pixels that earn the full area score, for an image with room for them.
constexpr double kFullScoreArea = 85000.0;
// A smaller image earns it with this share of its pixels.
constexpr double kFullScoreShareOfSmallImage = 0.8;
// Wide ridge spacing (mean ridge period above kWidePeriod) asks for more area, narrow spacing
// (at most kNarrowPeriod) for less, by these factors.
constexpr double kWidePeriod = 90.0;
constexpr double kWidePeriodAreaFactor = 1.2;
constexpr double kNarrowPeriod = 70.0;
constexpr double kNarrowPeriodAreaFactor = 0.8;
// The pixel count the per-pixel averages divide by grows by (100 - area score) / this, in
// hundredths: a small foreground is averaged over more pixels than it has.
constexpr double kAreaShortfallScale = 130.0;
// Consistency: the percentage of pixels without conflicting directions, less the offset that a
// poor image still reaches, rescaled from the remaining range to 0..100.
constexpr int kConsistencyOffset = 30;
constexpr double kConsistencyRange = 70.0;
// Contrast, clarity and block scores: the averaged block values (0..255) per score point.
constexpr double kBlockValuePerPoint = 2.5;
// The weights of the minutiae, block, consistency and weighted area scores in the score.
constexpr double kMinutiaeWeight = 0.1;
constexpr double kBlockWeight = 0.4;
constexpr double kConsistencyWeight = 0.1;
constexpr double kAreaWeight = 0.4;
// The best score.
constexpr int64_t kHighestScore = 99;

// Truncation toward zero of a double that fits 64 bits.
int64_t Trunc(double value) { return static_cast<int64_t>(value); }

// 0x80 in every byte of v that holds 255, 0 elsewhere (eight mask bytes at a time).
inline uint64_t ForegroundBytes(uint64_t v) {
  const uint64_t low = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t inverted = ~v;  // 0 exactly where the byte is 255
  const uint64_t nonzero = ((inverted & low) + low) | inverted;
  return ~nonzero & 0x8080808080808080ULL;
}

inline int CountHighBits(uint64_t bits) {
  return static_cast<int>((((bits >> 7) * 0x0101010101010101ULL) >> 56) & 0xFF);
}

// For four half-scale cells, 0x80 in both bytes of a cell whose value exceeds 3 (each cell
// covers two pixels of a row), in memory order.
inline uint64_t WideCellBytes(uint32_t cells) {
  const uint32_t high = cells & 0xFCFCFCFCu;  // non-zero exactly where the cell exceeds 3
  const uint64_t flags = ((((high & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | high) & 0x80808080u);
  uint64_t wide = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t b = (flags >> (8 * i)) & 0xFF;
    wide |= (b | (b << 8)) << (16 * i);
  }
  return wide;
}

// How a block plane covers a full-scale plane when enlarged by replication: each block stands
// for stepX x stepY pixels, and pixels from coveredWidth on (rows from coveredHeight on) are
// covered by no block and read as 0.
struct BlockCover {
  int stepX, stepY, coveredWidth, coveredHeight;
};

BlockCover CoverOf(int width, int height, int bw, int bh) {
  BlockCover c;
  c.stepX = bw > 0 ? width / bw : 0;
  c.stepY = bh > 0 ? height / bh : 0;
  c.coveredWidth = bw * c.stepX;
  c.coveredHeight = bh * c.stepY;
  return c;
}

// Foreground pixels of maskRow[begin, end).
int CountForegroundRun(const uint8_t* maskRow, int begin, int end) {
  if (end - begin == 8) {  // one block of the usual width
    uint64_t v;
    std::memcpy(&v, maskRow + begin, 8);
    return CountHighBits(ForegroundBytes(v));
  }
  int count = 0;
  int x = begin;
  for (; x + 8 <= end; x += 8) {
    uint64_t v;
    std::memcpy(&v, maskRow + x, 8);
    count += CountHighBits(ForegroundBytes(v));
  }
  for (; x < end; ++x) count += maskRow[x] == kForeground;
  return count;
}

// Sum of the pixels of a row under the foreground (vectorisable: no branch per pixel).
int32_t SumForegroundGreyPlain(const uint8_t* maskRow, const uint8_t* pixelRow, int width) {
  int32_t sum = 0;  // at most 65535 x 255
  for (int x = 0; x < width; ++x) {
    const uint8_t keep = static_cast<uint8_t>(maskRow[x] == kForeground ? 0xFF : 0);
    sum += pixelRow[x] & keep;
  }
  return sum;
}

// Foreground pixels of a row darker than meanGrey.
int32_t CountDarkPixelsPlain(const uint8_t* maskRow, const uint8_t* pixelRow, int width,
                             uint8_t meanGrey) {
  int32_t count = 0;
  for (int x = 0; x < width; ++x) {
    count += static_cast<uint8_t>((maskRow[x] == kForeground) & (pixelRow[x] < meanGrey));
  }
  return count;
}

// Direction-conflict pixels of a row over [begin, end): foreground with a half-scale difference
// (halfRow, one cell per two pixels) above 3.
int32_t CountConflictPixelsPlain(const uint8_t* maskRow, const uint8_t* halfRow, int begin,
                                 int end) {
  int count = 0;
  int x = begin;
  if (x < end && (x & 1) != 0) {
    count += (maskRow[x] == kForeground) & (halfRow[x >> 1] > 3);
    ++x;
  }
  // Eight pixels (four half-scale cells) at a time, then two pixels per cell.
  for (; x + 8 <= end; x += 8) {
    uint64_t pixelsWord;
    uint32_t cellsWord;
    std::memcpy(&pixelsWord, maskRow + x, 8);
    std::memcpy(&cellsWord, halfRow + (x >> 1), 4);
    count += CountHighBits(ForegroundBytes(pixelsWord) & WideCellBytes(cellsWord));
  }
  const int pairsEnd = x + ((end - x) & ~1);
  for (int hx = x >> 1; hx < pairsEnd >> 1; ++hx) {
    const int pair = (maskRow[2 * hx] == kForeground) + (maskRow[2 * hx + 1] == kForeground);
    count += pair & -static_cast<int>(halfRow[hx] > 3);
  }
  if (pairsEnd < end) count += (maskRow[pairsEnd] == kForeground) & (halfRow[pairsEnd >> 1] > 3);
  return count;
}

int64_t SumBlockPeriodsPlain(const uint8_t* maskRow, const uint8_t* periodRow, int blocks) {
  int64_t sum = 0;
  for (int bx = 0; bx < blocks; ++bx) {
    const int begin = bx * kBlockSize;
    sum += static_cast<int64_t>(CountForegroundRun(maskRow, begin, begin + kBlockSize)) *
           periodRow[bx];
  }
  return sum;
}

void CountBlocksPlain(const uint8_t* maskRows, size_t stride, int blocks, uint8_t* counts) {
  for (int bx = 0; bx < blocks; ++bx) {
    int count = 0;
    for (int r = 0; r < kBlockSize; ++r)
      count += CountForegroundRun(maskRows + r * stride, bx * kBlockSize, bx * kBlockSize + 8);
    counts[bx] = static_cast<uint8_t>(count);
  }
}

// Blocks counted per call of countBlocks.
constexpr int kBlockChunk = 256;

}  // namespace

const ForegroundRowKernels ForegroundRowKernels::kPlain = {
    SumForegroundGreyPlain, CountDarkPixelsPlain, CountConflictPixelsPlain, SumBlockPeriodsPlain,
    CountBlocksPlain};

void AverageContrastAndClarity(ConstPlaneView blockClarity, PlaneView blockContrast) {
  const int bw = blockContrast.width, bh = blockContrast.height;
  const size_t blocks = static_cast<size_t>(bw) * bh;
  for (size_t i = 0; i < blocks; ++i) {
    blockContrast.data[i] =
        static_cast<uint8_t>((blockContrast.data[i] + blockClarity.data[i]) / 2);
  }
}

void SumForeground(ConstPlaneView pixels, ConstPlaneView mask, ConstPlaneView blockClarity,
                   PlaneView blockContrast, QualityMeasurements* m) {
  const int width = mask.width, height = mask.height;
  const int bw = blockContrast.width, bh = blockContrast.height;
  const BlockCover cover = CoverOf(width, height, bw, bh);
  // Plain names (lambdas below use them; structured bindings cannot be captured in C++17).
  const int stepX = cover.stepX, stepY = cover.stepY;
  const int coveredWidth = cover.coveredWidth, coveredHeight = cover.coveredHeight;

  const ForegroundRowKernels& kernels = KernelsFor<ForegroundRowKernels>(CurrentVectorLevel());
  const auto sumForegroundGrey = kernels.sumForegroundGrey;
  int64_t n = 0, grey = 0, sum1 = 0, sum2 = 0, sum3 = 0;
  auto addBlock = [&](int count, size_t block) {
    n += count;
    const int contrast = blockContrast.data[block];
    const int clarity = blockClarity.data[block];
    sum1 += static_cast<int64_t>(count) * contrast;
    sum2 += static_cast<int64_t>(count) * clarity;
    sum3 += static_cast<int64_t>(count) * ((contrast + clarity) / 2);
  };
  // Blocks of 8 x 8 pixels are counted whole, eight rows at a time; the sums of count x value
  // per row add up to the block's count x value.
  const bool wholeBlocks = stepX == kBlockSize && stepY == kBlockSize;
  for (int y = 0; y < height; ++y) {
    const uint8_t* maskRow = mask.data + static_cast<size_t>(y) * width;
    const uint8_t* pixelRow = pixels.data + static_cast<size_t>(y) * width;
    grey += sumForegroundGrey(maskRow, pixelRow, width);
    if (y >= coveredHeight) {
      n += CountForegroundRun(maskRow, 0, width);
      continue;
    }
    n += CountForegroundRun(maskRow, coveredWidth, width);
    const size_t blockRow = static_cast<size_t>(y / stepY) * bw;
    if (wholeBlocks) {
      if (y % kBlockSize != 0) continue;
      uint8_t counts[kBlockChunk];
      for (int first = 0; first < bw; first += kBlockChunk) {
        const int chunk = bw - first < kBlockChunk ? bw - first : kBlockChunk;
        kernels.countBlocks(maskRow + first * kBlockSize, static_cast<size_t>(width), chunk,
                            counts);
        for (int i = 0; i < chunk; ++i) addBlock(counts[i], blockRow + first + i);
      }
      continue;
    }
    for (int bx = 0; bx < bw; ++bx) {
      const int count = CountForegroundRun(maskRow, bx * stepX, bx * stepX + stepX);
      if (count != 0) addBlock(count, blockRow + bx);
    }
  }
  AverageContrastAndClarity(blockClarity, blockContrast);
  m->foregroundPixels = n;
  m->greySum = grey;
  m->meanGrey = n > 0 ? static_cast<int32_t>(grey / n) : 0;
  m->contrastSum = sum1;
  m->claritySum = sum2;
  m->averageSum = sum3;
}

void CountForegroundPixels(ConstPlaneView pixels, ConstPlaneView mask,
                           ConstPlaneView blockDirectionDifference,
                           ConstPlaneView halfDirectionDifference, QualityMeasurements* m) {
  const int width = mask.width, height = mask.height;
  const int bw = blockDirectionDifference.width, bh = blockDirectionDifference.height;
  const int w2 = halfDirectionDifference.width, h2 = halfDirectionDifference.height;
  const BlockCover cover = CoverOf(width, height, bw, bh);
  // Plain names (lambdas below use them; structured bindings cannot be captured in C++17).
  const int stepX = cover.stepX, stepY = cover.stepY;
  const int coveredWidth = cover.coveredWidth, coveredHeight = cover.coveredHeight;
  // The mean of bytes is a byte.
  const uint8_t meanGrey = static_cast<uint8_t>(m->meanGrey);
  // Pixels whose half-scale cell lies outside the half plane (odd width or height) are not counted.
  const int countedWidth = w2 * 2 < width ? w2 * 2 : width;

  const ForegroundRowKernels& kernels = KernelsFor<ForegroundRowKernels>(CurrentVectorLevel());
  const auto countDarkPixels = kernels.countDarkPixels;
  const auto countConflictPixels = kernels.countConflictPixels;
  int64_t dark = 0, conflict = 0;
  // The pixel runs [begin, end) of the current block row whose enlarged difference is at most 5:
  // neighbouring blocks counted whole, the pixels beyond the enlarged block plane (which read 0
  // there) joined to the run before them. Found once per block row; a row with more runs than
  // fit is searched row by row.
  constexpr int kMostRuns = 64;
  int runs[kMostRuns][2];
  int runCount = 0, runRow = -1;
  bool runsFit = false;
  auto findRuns = [&](const uint8_t* blockRow, auto&& take) {
    for (int bx = 0; bx < bw;) {
      if (blockRow[bx] > 5) {
        ++bx;
        continue;
      }
      const int first = bx;
      while (bx < bw && blockRow[bx] <= 5) ++bx;
      const int begin = first * stepX;
      int end = bx * stepX < countedWidth ? bx * stepX : countedWidth;
      if (end == coveredWidth && coveredWidth < countedWidth) end = countedWidth;
      if (begin < end && !take(begin, end)) return false;
    }
    if (coveredWidth < countedWidth && (bw == 0 || blockRow[bw - 1] > 5))
      return take(coveredWidth, countedWidth);
    return true;
  };
  for (int y = 0; y < height; ++y) {
    const uint8_t* maskRow = mask.data + static_cast<size_t>(y) * width;
    const uint8_t* pixelRow = pixels.data + static_cast<size_t>(y) * width;
    dark += countDarkPixels(maskRow, pixelRow, width, meanGrey);
    if (y / 2 >= h2) continue;
    const uint8_t* halfRow = halfDirectionDifference.data + static_cast<size_t>(y / 2) * w2;
    auto countRun = [&](int begin, int end) {
      conflict += countConflictPixels(maskRow, halfRow, begin, end);
      return true;
    };
    if (y >= coveredHeight) {
      countRun(0, countedWidth);
      continue;
    }
    const uint8_t* blockRow = blockDirectionDifference.data + static_cast<size_t>(y / stepY) * bw;
    if (y / stepY != runRow) {
      runRow = y / stepY;
      runCount = 0;
      runsFit = findRuns(blockRow, [&](int begin, int end) {
        if (runCount == kMostRuns) return false;
        runs[runCount][0] = begin;
        runs[runCount][1] = end;
        ++runCount;
        return true;
      });
    }
    if (runsFit) {
      for (int r = 0; r < runCount; ++r) countRun(runs[r][0], runs[r][1]);
    } else {
      findRuns(blockRow, countRun);
    }
  }
  m->darkPixels = dark;
  m->conflictPixels = conflict;
}

void FindReferencePoint(const int32_t singularRecord[9], const int32_t* minutiaeX,
                        const int32_t* minutiaeY, int32_t minutiaeCount,
                        ConstPlaneView directionVariation, QualityMeasurements* m) {
  const int bw = directionVariation.width, bh = directionVariation.height;
  int32_t x = singularRecord[0];
  int32_t y = singularRecord[1];
  int32_t count = minutiaeCount;
  if (count > kMinutiaePositionListSize) count = kMinutiaePositionListSize;
  if ((x == 0 || y == 0) && count > 0) {
    const int64_t blocks = static_cast<int64_t>(bw) * bh;
    int best = -1;
    for (int32_t i = 0; i < count; ++i) {
      const int64_t index =
          static_cast<int64_t>(minutiaeY[i] / kBlockSize) * bw + minutiaeX[i] / kBlockSize;
      if (index < 0 || index >= blocks) continue;
      if (directionVariation.data[index] > best) {
        best = directionVariation.data[index];
        x = minutiaeX[i];
        y = minutiaeY[i];
      }
    }
  }
  m->referenceX = x;
  m->referenceY = y;
}

int32_t MeasureBalance(ConstPlaneView mask, QualityMeasurements* m) {
  const int width = mask.width, height = mask.height;
  const int x = m->referenceX;
  const int y = m->referenceY;
  double vertical = 1.0, horizontal = 1.0;
  int down = 0, up = 0, right = 0, left = 0;
  // The stages give points inside the image; one outside is treated as outside the foreground.
  if (x != 0 && y != 0 && x > 0 && x < width && y > 0 && y < height) {
    const uint8_t* column = mask.data + x;
    const uint8_t* row = mask.data + static_cast<size_t>(y) * width;
    for (int r = height - 1; r > y; --r) {
      if (column[static_cast<size_t>(r) * width] == kForeground) {
        down = r - y;
        break;
      }
    }
    for (int r = 0; r < y; ++r) {
      if (column[static_cast<size_t>(r) * width] == kForeground) {
        up = y - r;
        break;
      }
    }
    for (int j = width - 1; j > x; --j) {
      if (row[j] == kForeground) {
        right = j - x;
        break;
      }
    }
    for (int j = 0; j < x; ++j) {
      if (row[j] == kForeground) {
        left = x - j;
        break;
      }
    }
    if (row[x] == kForeground) {
      vertical = (down == 0 || up == 0) ? 0.0
                                        : static_cast<double>(up < down ? up : down) /
                                              static_cast<double>(up < down ? down : up);
      horizontal = (right == 0 || left == 0) ? 0.0
                                             : static_cast<double>(left < right ? left : right) /
                                                   static_cast<double>(left < right ? right : left);
    }
  }
  m->extentDown = down;
  m->extentUp = up;
  m->extentRight = right;
  m->extentLeft = left;
  m->verticalRatio = vertical;
  m->horizontalRatio = horizontal;
  return static_cast<int32_t>(
      Trunc(kVerticalBalanceWeight * vertical + kHorizontalBalanceWeight * horizontal));
}

void SumRidgePeriods(ConstPlaneView mask, ConstPlaneView blockRidgePeriod, QualityMeasurements* m) {
  const int width = mask.width, height = mask.height;
  const int bw = blockRidgePeriod.width, bh = blockRidgePeriod.height;
  const ForegroundRowKernels& kernels = KernelsFor<ForegroundRowKernels>(CurrentVectorLevel());
  int64_t sum = 0;
  if (bw > 0 && bh > 0) {
    // Blocks of 8 columns; the last block also takes every column beyond it (counted row by row),
    // and the last block row every row beyond it.
    const int whole = std::min(bw - 1, width / kBlockSize);
    for (int y = 0; y < height; ++y) {
      const uint8_t* maskRow = mask.data + static_cast<size_t>(y) * width;
      int by = y / kBlockSize;
      if (by > bh - 1) by = bh - 1;
      const uint8_t* periodRow = blockRidgePeriod.data + static_cast<size_t>(by) * bw;
      if (y >= bh * kBlockSize) {
        sum += kernels.sumBlockPeriods(maskRow, periodRow, whole);
      } else if (y % kBlockSize == 0) {
        uint8_t counts[kBlockChunk];
        for (int first = 0; first < whole; first += kBlockChunk) {
          const int chunk = whole - first < kBlockChunk ? whole - first : kBlockChunk;
          kernels.countBlocks(maskRow + first * kBlockSize, static_cast<size_t>(width), chunk,
                              counts);
          for (int i = 0; i < chunk; ++i)
            sum += static_cast<int64_t>(counts[i]) * periodRow[first + i];
        }
      }
      for (int bx = whole; bx < bw; ++bx) {
        const int begin = bx * kBlockSize;
        const int end = bx == bw - 1 ? width : begin + kBlockSize;
        const int count = CountForegroundRun(maskRow, begin, end < width ? end : width);
        sum += static_cast<int64_t>(count) * periodRow[bx];
      }
    }
  }
  m->periodSum = sum;
}

int32_t CombineQualityScore(int width, int height, int32_t balanceScore, int32_t minutiaeScore,
                            QualityMeasurements* m, QualityDetails* details) {
  // With no foreground at all, the whole image stands in for the foreground area.
  int64_t n = m->foregroundPixels;
  if (n == 0) n = static_cast<int64_t>(width) * height;
  m->pixelsUsed = n;
  const double nd = static_cast<double>(n);
  const double q = static_cast<double>(m->periodSum) / nd;
  m->meanPeriod = q;

  double limit = kFullScoreArea;
  const double scaledArea = kFullScoreShareOfSmallImage * width * height;
  if (scaledArea < kFullScoreArea) limit = static_cast<double>(Trunc(scaledArea));
  if (q > kWidePeriod) {
    limit = static_cast<double>(Trunc(limit * kWidePeriodAreaFactor));
  } else if (q <= kNarrowPeriod) {
    limit = static_cast<double>(Trunc(limit * kNarrowPeriodAreaFactor));
  }
  m->areaLimit = static_cast<int64_t>(limit);

  int64_t r = Trunc((nd / limit) * 100.0);
  if (r > 100) r = 100;
  m->areaScore = static_cast<int32_t>(r);

  const double na =
      static_cast<double>(Trunc(nd * (static_cast<double>(100 - r) / kAreaShortfallScale + 1.0)));
  m->adjustedCount = static_cast<int64_t>(na);

  const int64_t s0 =
      Trunc(((na - static_cast<double>(m->conflictPixels)) / na) * 100.0) - kConsistencyOffset;
  m->consistencyBase = static_cast<int32_t>(s0);
  const int64_t s = Trunc((static_cast<double>(s0) / kConsistencyRange) * 100.0);

  const int64_t darkPercent = Trunc((static_cast<double>(m->darkPixels) / nd) * 100.0);
  const int64_t contrast = Trunc(static_cast<double>(m->contrastSum) / na / kBlockValuePerPoint);
  const int64_t clarity = Trunc(static_cast<double>(m->claritySum) / na / kBlockValuePerPoint);
  const int64_t block = Trunc(static_cast<double>(m->averageSum) / na / kBlockValuePerPoint);

  const int32_t rw = static_cast<int32_t>((r * balanceScore) / 100);
  m->weightedArea = rw;
  int64_t x = Trunc(kMinutiaeWeight * minutiaeScore + kBlockWeight * static_cast<double>(block) +
                    kConsistencyWeight * static_cast<double>(s) + kAreaWeight * rw);
  if (x > kHighestScore) x = kHighestScore;
  m->score = static_cast<int32_t>(x);

  details->contrastScore = static_cast<int32_t>(contrast);
  details->clarityScore = static_cast<int32_t>(clarity);
  details->blockScore = static_cast<int32_t>(block);
  details->darkPixelPercent = static_cast<int32_t>(darkPercent);
  details->consistencyScore = static_cast<int32_t>(s);
  details->balanceScore = balanceScore;
  details->areaScore = static_cast<int32_t>(r);
  details->minutiaeScore = minutiaeScore;
  return m->score;
}

}  // namespace kiv
