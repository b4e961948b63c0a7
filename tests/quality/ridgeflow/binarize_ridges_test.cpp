// Ridge binarization: the derived kernels, the thresholds, the frame, and agreement with a plain
// evaluation of the three steps on random inputs of many sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/binarize_ridges.h"
#include "quality/ridgeflow/binarize_ridges_kernels.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

int At(const OrientedKernel& k, int dy, int dx) {
  const int n = 2 * k.radius + 1;
  return k.weights[(dy + k.radius) * n + dx + k.radius];
}

int SizeForPeriod(int p) { return p >= 105 ? 2 : (p >= 36 && p <= 60) ? 0 : 1; }
int SectorForCode(int d) {
  const int bounds[] = {7, 22, 37, 52, 67, 82, 97, 112};
  for (int s = 0; s < 8; ++s)
    if (d <= bounds[s]) return s;
  return 0;
}

// The threshold, the vote and the frame one after the other, each on a whole copy of the image.
Plane ReferenceBinarize(int width, int height, const Plane& in, const Plane& coarse,
                        const Plane& period) {
  Plane a = in;
  for (int e = 8; e <= height - 9; ++e) {
    for (int j = 0; j < width; ++j) {
      if (j < 8 || j > width - 9) {
        a[size_t(e) * width + j] = 0;
        continue;
      }
      const int d = coarse[size_t(e / 2) * (width / 2) + j / 2];
      if (d > kDirectionSteps) {
        a[size_t(e) * width + j] = 200;
        continue;
      }
      const OrientedKernel k = OrientedFilter(
          SizeForPeriod(period[size_t(e / 8) * (width / 8) + j / 8]), SectorForCode(d));
      int total = 0;
      for (int dy = -k.radius; dy <= k.radius; ++dy)
        for (int dx = -k.radius; dx <= k.radius; ++dx)
          total += At(k, dy, dx) * in[size_t(e + dy) * width + j + dx];
      const int n = 2 * k.radius + 1;
      a[size_t(e) * width + j] = total / (n * n) <= k.sum ? 0 : 200;
    }
  }
  Plane b = a;
  for (int e = 1; e <= height - 2; ++e)
    for (int j = 1; j <= width - 2; ++j) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += a[size_t(e + dy) * width + j + dx];
      b[size_t(e) * width + j] = sum < 909 ? 0 : 200;
    }
  for (int e = 0; e < height; ++e)
    for (int j = 0; j < width; ++j)
      if (e == 0 || e == height - 1 || j == 0 || j == width - 1 || e < 8 || e > height - 9 ||
          j < 8 || j > width - 9)
        b[size_t(e) * width + j] = 200;
  return b;
}

Plane Binarize(int width, int height, Plane work, const Plane& coarse, const Plane& period) {
  std::vector<uint8_t> scratch(BinarizeRidgesScratchSize(width, height));
  BinarizeRidges(ViewOf(coarse, width / 2, height / 2), ViewOf(period, width / 8, height / 8),
                 ViewOf(work, width, height), scratch.data());
  return work;
}

TEST(OrientedFilters, DerivedSectorsFollowTheTransposeAndMirrorRules) {
  for (int size = 0; size < 3; ++size) {
    const int r = OrientedFilter(size, 0).radius;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        EXPECT_EQ(At(OrientedFilter(size, 3), dy, dx), At(OrientedFilter(size, 1), dx, dy));
        for (int g = 1; g <= 3; ++g)
          EXPECT_EQ(At(OrientedFilter(size, 8 - g), dy, dx), At(OrientedFilter(size, g), dy, -dx));
        EXPECT_EQ(At(OrientedFilter(size, 2), dy, dx), At(OrientedFilter(size, 2), dx, dy));
      }
    for (int g = 0; g < 8; ++g) {
      const OrientedKernel k = OrientedFilter(size, g);
      int sum = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) sum += At(k, dy, dx);
      EXPECT_EQ(k.sum, sum);
      EXPECT_GE(k.sum, -18);
      EXPECT_LE(k.sum, 2);
    }
  }
  EXPECT_EQ(OrientedFilter(2, 0).sum, -6);
  // Sector 4 is sector 0 transposed except for a few weights.
  struct Exception {
    int size, dy, dx, weight;
  };
  const Exception exceptions[] = {
      {2, -4, 0, 50}, {2, 3, 2, 50}, {2, 4, 0, 50}, {2, -3, 2, 49}, {0, 2, 0, 50}};
  for (int size = 0; size < 3; ++size) {
    const int r = OrientedFilter(size, 0).radius;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        int expected = At(OrientedFilter(size, 0), dx, dy);
        for (const Exception& x : exceptions)
          if (x.size == size && x.dy == dy && x.dx == dx) expected = x.weight;
        EXPECT_EQ(At(OrientedFilter(size, 4), dy, dx), expected) << size << ": " << dy << "," << dx;
      }
  }
}

TEST(BinarizeRidges, MatchesThePlainEvaluationOnRandomInputs) {
  std::mt19937 rng(3);
  const int sizes[][2] = {{388, 374}, {245, 372}, {64, 48}, {33, 27},
                          {17, 17},   {16, 20},   {24, 24}, {9, 9}};
  // Codes drawn cell by cell, and codes that drift by a step or two with runs of cells without a
  // usable direction, as in real direction planes (whose blocks' rows often share a sector, or
  // have no direction at all, and are filtered eight pixels at a time).
  for (const bool drifting : {false, true}) {
    for (const auto& size : sizes) {
      const int width = size[0], height = size[1];
      Plane work(size_t(width) * height), coarse(size_t(width / 2) * (height / 2)),
          period(size_t(width / 8) * (height / 8));
      for (auto& v : work) v = uint8_t(rng() % 256);
      int code = 0;
      bool background = false;
      for (auto& v : coarse) {
        if (!drifting) {
          v = uint8_t(rng() % 9 == 0
                          ? (rng() % 2 ? kNoDirection : kBackgroundFlag | (rng() % kDirectionSteps))
                          : rng() % 121);
          continue;
        }
        if (rng() % 12 == 0) background = !background;
        code = (code + 121 + int(rng() % 5) - 2) % 121;
        v = uint8_t(background ? (rng() % 2 ? kNoDirection : kBackgroundFlag | code) : code);
      }
      const uint8_t periods[] = {0, 35, 36, 60, 61, 104, 105, 255, 80, 120};
      for (auto& v : period) v = periods[rng() % 10];
      const Plane expected = ReferenceBinarize(width, height, work, coarse, period);
      for (VectorLevel level : UsableVectorLevels()) {
        const ScopedVectorLevel scope(level);
        EXPECT_EQ(Binarize(width, height, work, coarse, period), expected)
            << width << " x " << height << (drifting ? ", drifting codes, " : ", ")
            << VectorLevelName(level);
      }
    }
  }
}

// The threshold without a division agrees with the truncating division for every total near the
// limit of every kernel area (exact boundaries are rare in images, so they are walked here).
TEST(BinarizeRidges, ThresholdAgreesWithTheTruncatingDivisionAroundEveryLimit) {
  for (int area : {25, 49, 81})
    for (int limit = -20; limit <= 4; ++limit)
      for (int total = limit * area - 2 * area; total <= limit * area + 2 * area; ++total)
        for (int t : {total, -total}) {
          const uint8_t expected = t / area <= limit ? 0 : 200;
          ASSERT_EQ(OrientedThreshold(t, limit, area), expected)
              << "total " << t << ", limit " << limit << ", area " << area;
          // Four at once, the total in each lane beside others, on every vector level.
          for (VectorLevel level : UsableVectorLevels())
            for (int lane = 0; lane < 4; ++lane) {
              int totals[4] = {-t, t + 1, t - 1, 0};
              totals[lane] = t;
              uint8_t results[4];
              KernelsFor<BinarizeRidgesKernels>(level).thresholdFour(totals, limit, area, results);
              ASSERT_EQ(results[lane], expected)
                  << "total " << t << ", limit " << limit << ", area " << area << ", lane " << lane;
            }
        }
}

// Under the 9 x 9 kernel of sector 0 (weight sum -6) a flat area of 81 is a ridge, 80 is not.
TEST(BinarizeRidges, FlatThresholdUnderTheLargestHorizontalKernel) {
  const int width = 48, height = 48;
  for (auto [grey, expected] : {std::pair<int, int>{81, 0}, {80, 200}, {255, 0}, {0, 200}}) {
    const Plane work(size_t(width) * height, uint8_t(grey)),
        coarse(size_t(width / 2) * (height / 2), 0), period(size_t(width / 8) * (height / 8), 255);
    const Plane out = Binarize(width, height, work, coarse, period);
    // (Rows and columns 8 and size - 9 are voted with the frame's values; see below.)
    for (int e = 9; e <= height - 10; ++e)
      for (int j = 9; j <= width - 10; ++j)
        ASSERT_EQ(out[size_t(e) * width + j], expected) << grey << " at " << j << "," << e;
  }
}

TEST(BinarizeRidges, UnusableDirectionGivesBackgroundAndFrameIsBackground) {
  const int width = 40, height = 36;
  const Plane work(size_t(width) * height, 255);  // would be ridge everywhere with a direction
  for (int code : {int{kNoDirection}, 121, kBackgroundFlag | 10, 255}) {
    const Plane coarse(size_t(width / 2) * (height / 2), uint8_t(code)),
        period(size_t(width / 8) * (height / 8), 80);
    for (uint8_t v : Binarize(width, height, work, coarse, period)) ASSERT_EQ(v, 200) << code;
  }
  const Plane coarse(size_t(width / 2) * (height / 2), 120),
      period(size_t(width / 8) * (height / 8), 80);  // 120: sector 0
  const Plane out = Binarize(width, height, work, coarse, period);
  for (int e = 0; e < height; ++e)
    for (int j = 0; j < width; ++j) {
      const bool frame = e < 8 || e >= height - 8 || j < 8 || j >= width - 8;
      ASSERT_EQ(out[size_t(e) * width + j], frame ? 200 : 0) << j << "," << e;
    }
}

// The vote of row 8 still sees the grey values of row 7 (and column 7 the zeros of the threshold).
// On a flat black image with direction 0 the filter gives 200 inside; the corner pixel (8, 8) then
// has 4 x 200 and five zeros around it when row 7 is black (0), but 3 x 255 more when row 7 is
// white.
TEST(BinarizeRidges, RowNextToTheFrameIsVotedWithTheGreyRowAbove) {
  const int width = 40, height = 40;
  for (auto [grey, expected] : {std::pair<int, int>{0, 0}, {255, 200}}) {
    Plane work(size_t(width) * height, 0);
    for (int j = 0; j < width; ++j) work[size_t(7) * width + j] = uint8_t(grey);
    const Plane coarse(size_t(width / 2) * (height / 2), 0),
        period(size_t(width / 8) * (height / 8), 255);
    const Plane out = Binarize(width, height, work, coarse, period);
    EXPECT_EQ(out[size_t(8) * width + 8], expected) << grey;
    EXPECT_EQ(out[size_t(8) * width + 20], 200) << grey;
    EXPECT_EQ(out[size_t(height - 9) * width + 8], 0)
        << grey;  // row height - 8 is black in both cases
  }
}

TEST(BinarizeRidges, ImagesInsideTheFrameAreAllBackground) {
  for (auto [width, height] : {std::pair<int, int>{16, 40}, {40, 16}, {8, 8}, {1, 1}}) {
    const Plane work(size_t(width) * height, 100), coarse(size_t(width / 2) * (height / 2) + 1, 0),
        period(size_t(width / 8) * (height / 8) + 1, 80);
    for (uint8_t v : Binarize(width, height, work, coarse, period))
      ASSERT_EQ(v, 200) << width << " x " << height;
  }
}

}  // namespace
}  // namespace kiv
