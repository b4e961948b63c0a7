// The driver's own measurements and the score formula, on small planes and on the values that
// the golden files record for every corpus image.
#include "quality/score_quality.h"
#include "testkit/plane_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "testkit/golden_quality.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

struct Plane {
  int width, height;
  std::vector<uint8_t> v;
  Plane(int w, int h, uint8_t fill = 0) : width(w), height(h), v(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return v[size_t(y) * width + x]; }
  void Fill(int x0, int y0, int x1, int y1, uint8_t value) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) at(x, y) = value;
  }
  uint8_t* data() { return v.data(); }
};

// Combining the golden measurements reproduces every later golden value, for every image.
TEST(CombineQualityScore, ReproducesGoldenValuesOfEveryImage) {
  std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  int checked = 0;
  for (const std::string& name : names) {
    kivtest::GoldenFile g;
    if (!kivtest::ReadGoldenFile(name, &g)) continue;
    SCOPED_TRACE(name);
    const QualityMeasurements want = kivtest::GoldenMeasurements(g);
    int wantQuality = 0;
    QualityDetails wantDetails = kivtest::GoldenDetails(g, &wantQuality);
    // The sums and counts the score combines; it fills in the rest.
    QualityMeasurements m;
    m.foregroundPixels = want.foregroundPixels;
    m.contrastSum = want.contrastSum;
    m.claritySum = want.claritySum;
    m.averageSum = want.averageSum;
    m.darkPixels = want.darkPixels;
    m.conflictPixels = want.conflictPixels;
    m.periodSum = want.periodSum;
    QualityDetails d{};
    const int score =
        CombineQualityScore(int(g.Int("image_width")), int(g.Int("image_height")),
                            wantDetails.balanceScore, wantDetails.minutiaeScore, &m, &d);
    EXPECT_EQ(m.pixelsUsed, want.pixelsUsed);
    EXPECT_EQ(m.meanPeriod, want.meanPeriod);
    EXPECT_EQ(m.areaLimit, want.areaLimit);
    EXPECT_EQ(m.areaScore, want.areaScore);
    EXPECT_EQ(m.adjustedCount, want.adjustedCount);
    EXPECT_EQ(m.consistencyBase, want.consistencyBase);
    EXPECT_EQ(m.weightedArea, want.weightedArea);
    EXPECT_EQ(score, wantQuality);
    kivtest::ExpectSameDetails(d, wantDetails);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(CombineQualityScore, NoForegroundGivesFiftyPlusTenthOfMinutiaeScore) {
  for (int minutiae : {0, 27, 95, 100}) {
    QualityMeasurements m;  // all sums 0
    QualityDetails d{};
    int score = CombineQualityScore(300, 400, 100, minutiae, &m, &d);
    EXPECT_EQ(m.pixelsUsed, 300 * 400);
    EXPECT_EQ(d.contrastScore, 0);
    EXPECT_EQ(d.clarityScore, 0);
    EXPECT_EQ(d.blockScore, 0);
    EXPECT_EQ(d.darkPixelPercent, 0);
    EXPECT_EQ(d.areaScore, 100);
    EXPECT_EQ(d.consistencyScore, 100);
    EXPECT_EQ(d.balanceScore, 100);
    EXPECT_EQ(score, int(std::trunc(50 + 0.1 * minutiae))) << minutiae;
  }
}

TEST(CombineQualityScore, FullAreaWithEveryPixelInConflictReachesTheLowestScore) {
  QualityMeasurements m;
  m.foregroundPixels = 100000;  // above the 85000 limit
  m.conflictPixels = 100000;
  m.periodSum = 80 * 100000;  // Q = 80: no change of the limit
  QualityDetails d{};
  int score = CombineQualityScore(500, 500, 0, 0, &m, &d);
  EXPECT_EQ(d.areaScore, 100);
  EXPECT_EQ(m.adjustedCount, m.foregroundPixels);
  EXPECT_EQ(m.consistencyBase, -30);
  EXPECT_EQ(d.consistencyScore, -42);
  EXPECT_EQ(score, -4);
}

TEST(CombineQualityScore, AreaLimitFollowsTheMeanRidgePeriod) {
  struct Case {
    int64_t periodPerPixel;  // Q
    int width, height;
    int64_t limit;
  } cases[] = {
      {91, 500, 500, 102000},                         // Q > 90 enlarges
      {90, 500, 500, 85000},                          // exactly 90: unchanged
      {71, 500, 500, 85000},  {70, 500, 500, 68000},  // exactly 70: reduced
      {80, 245, 372, 72912},                          // small image: 0.8 x width x height
      {95, 245, 372, 87494},
  };
  for (const Case& c : cases) {
    QualityMeasurements m;
    m.foregroundPixels = 1000;
    m.periodSum = c.periodPerPixel * 1000;
    QualityDetails d{};
    CombineQualityScore(c.width, c.height, 100, 50, &m, &d);
    EXPECT_EQ(m.areaLimit, c.limit) << "Q " << c.periodPerPixel << " size " << c.width;
  }
}

TEST(MeasureBalance, RatiosAroundTheReferencePoint) {
  struct Case {
    const char* what;
    int x, y;
    int expectScore;
    int down, up, right, left;
  };
  // A foreground rectangle of columns 10..50 and rows 20..60 in a 64 x 80 mask.
  Plane mask(64, 80);
  mask.Fill(10, 20, 51, 61, 255);
  Case cases[] = {
      {"centre", 30, 40, 100, 20, 20, 20, 20},
      {"off centre", 20, 30, int(std::trunc(40.0 * 10 / 30 + 60.0 * 10 / 30)), 30, 10, 30, 10},
      {"outside the foreground", 5, 5, 100, 0, 0, 0, 0},
      {"on the left edge", 10, 40, 40, 20, 20, 40, 0},
      {"no point", 0, 0, 100, 0, 0, 0, 0},
      {"x only", 30, 0, 100, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QualityMeasurements m;
    m.referenceX = c.x;
    m.referenceY = c.y;
    EXPECT_EQ(MeasureBalance(ViewOf(mask, mask.width, mask.height), &m), c.expectScore) << c.what;
    if (std::string(c.what) != "outside the foreground") {
      EXPECT_EQ(m.extentDown, c.down) << c.what;
      EXPECT_EQ(m.extentUp, c.up) << c.what;
      EXPECT_EQ(m.extentRight, c.right) << c.what;
      EXPECT_EQ(m.extentLeft, c.left) << c.what;
    }
  }
}

TEST(MeasureBalance, PointOutsideTheImageIsNeverRead) {
  Plane mask(16, 20, 255);
  for (auto p : {std::pair<int, int>{16, 5}, {5, 20}, {-3, 5}, {5, -1}, {100000, 100000}}) {
    QualityMeasurements m;
    m.referenceX = p.first;
    m.referenceY = p.second;
    EXPECT_EQ(MeasureBalance(ViewOf(mask, 16, 20), &m), 100);
  }
}

TEST(FindReferencePoint, CoreFirstThenTheMinutiaWithTheHighestVariation) {
  // 4 x 3 blocks (32 x 24 pixels).
  std::vector<uint8_t> variation = {0, 1, 2, 3,  //
                                    4, 9, 6, 7,  //
                                    8, 9, 0, 1};
  int32_t xs[kMinutiaePositionListSize] = {3, 9, 12, 40, 1, 17};
  int32_t ys[kMinutiaePositionListSize] = {3, 9, 17, 20, 1, 9};
  struct Case {
    const char* what;
    int32_t coreX, coreY;
    int count;
    int expectX, expectY;
  } cases[] = {
      {"core found", 100, 50, 6, 100, 50},
      // block 5 (value 9) comes first; block 9 also has 9 but is not strictly higher;
      // (40, 20) is block 2 * 4 + 5 = 13, outside the plane, and is passed over.
      {"no core", 0, 0, 6, 9, 9},
      {"core without row", 7, 0, 6, 9, 9},
      {"no minutiae", 0, 0, 0, 0, 0},
      {"first minutia only", 0, 0, 1, 3, 3},
      {"count beyond the lists", 0, 0, 1000, 9, 9},
  };
  for (const Case& c : cases) {
    int32_t record[9] = {c.coreX, c.coreY, 0, 0, 0, 0, 0, 0, 0};
    QualityMeasurements m;
    FindReferencePoint(record, xs, ys, c.count, ViewOf(variation, 4, 3), &m);
    EXPECT_EQ(m.referenceX, c.expectX) << c.what;
    EXPECT_EQ(m.referenceY, c.expectY) << c.what;
  }
}

TEST(SumForeground, BlocksCoverOnlyTheirReplicatedPixels) {
  // 20 x 17 pixels, 2 x 2 blocks of 10 x 8 pixels: the last row is covered by no block.
  Plane pixels(20, 17, 100), mask(20, 17, 255);
  pixels.at(0, 0) = 50;
  std::vector<uint8_t> contrast = {10, 20, 30, 40}, clarity = {11, 21, 31, 41};
  QualityMeasurements m;
  SumForeground(ViewOf(pixels, 20, 17), ViewOf(mask, 20, 17), ViewOf(clarity, 2, 2),
                ViewOf(contrast, 2, 2), &m);
  EXPECT_EQ(m.foregroundPixels, 20 * 17);
  EXPECT_EQ(m.greySum, 100 * 20 * 17 - 50);
  EXPECT_EQ(m.meanGrey, (100 * 20 * 17 - 50) / (20 * 17));
  EXPECT_EQ(m.contrastSum, 80 * (10 + 20 + 30 + 40));
  EXPECT_EQ(m.claritySum, 80 * (11 + 21 + 31 + 41));
  EXPECT_EQ(m.averageSum, 80 * (10 + 20 + 30 + 40));
  EXPECT_EQ(contrast, (std::vector<uint8_t>{10, 20, 30, 40}));

  Plane empty(20, 17, 0);
  QualityMeasurements none;
  SumForeground(ViewOf(pixels, 20, 17), ViewOf(empty, 20, 17), ViewOf(clarity, 2, 2),
                ViewOf(contrast, 2, 2), &none);
  EXPECT_EQ(none.foregroundPixels, 0);
  EXPECT_EQ(none.meanGrey, 0);
}

TEST(CountForegroundPixels, OddSizesAndTheTwoDirectionTests) {
  // 17 x 17 pixels: half plane 8 x 8 (the last column and row have no half cell), blocks 2 x 2.
  Plane pixels(17, 17, 100), mask(17, 17, 255), half(8, 8, 4);
  pixels.Fill(0, 0, 17, 1, 10);                         // the first row is dark
  std::vector<uint8_t> blockDifference = {0, 5, 6, 0};  // block (0, 1) fails the test
  QualityMeasurements m;
  m.meanGrey = 50;
  CountForegroundPixels(ViewOf(pixels, 17, 17), ViewOf(mask, 17, 17), ViewOf(blockDifference, 2, 2),
                        ViewOf(half, 8, 8), &m);
  EXPECT_EQ(m.darkPixels, 17);
  // 16 x 16 pixels have a half cell; the 8 x 8 pixels of block (0, 1) are excluded.
  EXPECT_EQ(m.conflictPixels, 16 * 16 - 8 * 8);

  half.Fill(0, 0, 8, 8, 3);  // at most 3: no conflict anywhere
  CountForegroundPixels(ViewOf(pixels, 17, 17), ViewOf(mask, 17, 17), ViewOf(blockDifference, 2, 2),
                        ViewOf(half, 8, 8), &m);
  EXPECT_EQ(m.conflictPixels, 0);
}

// More runs of blocks at most 5 than one block row keeps (every other block of 140): each row
// is searched on its own and counts the same.
TEST(CountForegroundPixels, RowsWithManyRunsOfBlocks) {
  // 2 block rows of 8 rows (the 17th row has no half cell), 4 columns beyond the blocks with a
  // half cell (the 5th has none).
  const int bw = 140, bh = 2, width = 8 * bw + 5, height = 8 * bh + 1;
  Plane pixels(width, height, 100), mask(width, height, 255), half(width / 2, height / 2, 4);
  std::vector<uint8_t> blockDifference(size_t(bw) * bh);
  for (int b = 0; b < bw * bh; ++b) blockDifference[b] = b % 2 == 0 ? 5 : 6;
  blockDifference[bw - 1] = 0;  // the first block row's last run goes on beyond the blocks
  QualityMeasurements m;
  m.meanGrey = 50;
  CountForegroundPixels(ViewOf(pixels, width, height), ViewOf(mask, width, height),
                        ViewOf(blockDifference, bw, bh), ViewOf(half, width / 2, height / 2), &m);
  EXPECT_EQ(m.conflictPixels, 8 * (70 * 8 + 8 + 4) + 8 * (70 * 8 + 4));
  EXPECT_EQ(m.darkPixels, 0);
}

TEST(SumRidgePeriods, BlockIndicesAreClampedToTheLastBlock) {
  // 20 x 12 pixels, 2 x 1 blocks: columns 16..19 and rows 8..11 use the last block.
  Plane mask(20, 12, 255);
  std::vector<uint8_t> period = {10, 100};
  QualityMeasurements m;
  SumRidgePeriods(ViewOf(mask, 20, 12), ViewOf(period, 2, 1), &m);
  EXPECT_EQ(m.periodSum, 12 * (8 * 10 + 12 * 100));
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The sums and counts, written plainly pixel by pixel from their definitions, against the
// driver's word-at-a-time versions on random planes of many sizes (block widths of 8 and more
// pixels, odd sizes, mask bytes other than 0 and 255).
TEST(ForegroundMeasurements, MatchAPlainPixelByPixelReading) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 60; ++trial) {
    const int width = 16 + int(random() % 120), height = 20 + int(random() % 90);
    const int w2 = width / 2, h2 = height / 2, bw = width / 8, bh = height / 8;
    auto plane = [&](size_t n, int range) {
      std::vector<uint8_t> v(n);
      for (auto& x : v) x = uint8_t(random() % range);
      return v;
    };
    std::vector<uint8_t> pixels = plane(size_t(width) * height, 256), mask(size_t(width) * height);
    for (auto& m : mask) m = (random() % 3 == 0) ? 0 : (random() % 7 == 0 ? 254 : 255);
    std::vector<uint8_t> contrast = plane(size_t(bw) * bh, 256),
                         clarity = plane(size_t(bw) * bh, 256);
    std::vector<uint8_t> blockDiff = plane(size_t(bw) * bh, 8),
                         halfDiff = plane(size_t(w2) * h2, 7);
    std::vector<uint8_t> period = plane(size_t(bw) * bh, 256);

    // Plain reading.
    const int sx = width / bw, sy = height / bh;
    auto block = [&](const std::vector<uint8_t>& p, int x, int y) -> int {
      return (x < bw * sx && y < bh * sy) ? p[size_t(y / sy) * bw + x / sx] : 0;
    };
    int64_t n = 0, g = 0, s1 = 0, s2 = 0, s3 = 0, dark = 0, nc = 0, ps = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (mask[size_t(y) * width + x] == 255) {
          ++n;
          g += pixels[size_t(y) * width + x];
          s1 += block(contrast, x, y);
          s2 += block(clarity, x, y);
          s3 +=
              (x < bw * sx && y < bh * sy) ? (block(contrast, x, y) + block(clarity, x, y)) / 2 : 0;
          ps += period[size_t(std::min(y / 8, bh - 1)) * bw + std::min(x / 8, bw - 1)];
        }
    const int64_t gm = n > 0 ? g / n : 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (mask[size_t(y) * width + x] != 255) continue;
        dark += pixels[size_t(y) * width + x] < gm;
        if (x / 2 < w2 && y / 2 < h2 && block(blockDiff, x, y) <= 5 &&
            halfDiff[size_t(y / 2) * w2 + x / 2] > 3)
          ++nc;
      }

    QualityMeasurements m;
    SumForeground(ViewOf(pixels, width, height), ViewOf(mask, width, height),
                  ViewOf(clarity, bw, bh), ViewOf(contrast, bw, bh), &m);
    CountForegroundPixels(ViewOf(pixels, width, height), ViewOf(mask, width, height),
                          ViewOf(blockDiff, bw, bh), ViewOf(halfDiff, w2, h2), &m);
    SumRidgePeriods(ViewOf(mask, width, height), ViewOf(period, bw, bh), &m);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    EXPECT_EQ(m.foregroundPixels, n);
    EXPECT_EQ(m.greySum, g);
    EXPECT_EQ(m.meanGrey, gm);
    EXPECT_EQ(m.contrastSum, s1);
    EXPECT_EQ(m.claritySum, s2);
    EXPECT_EQ(m.averageSum, s3);
    EXPECT_EQ(m.darkPixels, dark);
    EXPECT_EQ(m.conflictPixels, nc);
    EXPECT_EQ(m.periodSum, ps);
  }
}

}  // namespace
}  // namespace kiv
