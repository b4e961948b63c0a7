// Ridge period estimation: the period of single profiles, the sample offsets, the refinement
// steps on small period planes, and whole estimates on synthetic ridge images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quality/ridgeflow/estimate_ridge_periods.h"
#include "quality/ridgeflow/estimate_ridge_periods_kernels.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

std::vector<uint8_t> Wave(double mean, double amplitude, int firstMinimum, int period) {
  std::vector<uint8_t> p(24);
  for (int k = 0; k < 24; ++k)
    p[k] = uint8_t(std::lround(
        mean - amplitude * std::cos(2 * 3.14159265358979 * (k - firstMinimum) / period)));
  return p;
}

std::vector<uint8_t> Flat(uint8_t v) { return std::vector<uint8_t>(24, v); }

TEST(MeasureProfilePeriod, PeriodsOfProfiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> profile;
    int period;
  };
  std::vector<Case> cases = {
      {"minima 4, 12, 20, maxima between", Wave(128, 100, 4, 8), 80},
      {"flat: no extrema", Flat(128), -1},
      {"minima 5 and 14, the maximum between is below 20", Flat(15), -1},
      {"one minimum and one maximum 4 apart", {}, 80},
      {"extrema 3, 9, 20: half-periods 6 and 11", {}, -3},
      {"extrema 3, 9, 19: half-periods 6 and 10 within 4", {}, 160},
      {"contrast 20 at period 80", Wave(110, 10, 4, 8), 80},
      {"contrast 20 at period 100", Wave(110, 10, 2, 10), -4},
      {"one minimum and one maximum 1 apart: 20 is out of range", {}, -1},
      {"the 11th extremum (weak) is dropped", {}, 40},
  };
  cases[2].profile[5] = cases[2].profile[14] = 5;
  cases[3].profile = {200, 190, 180, 170, 160, 150, 140, 130, 120, 110, 100, 120,
                      140, 160, 180, 175, 170, 165, 160, 155, 150, 145, 140, 135};
  cases[4].profile = {200, 180, 160, 40,  60,  80,  100, 120, 140, 220, 210, 200,
                      190, 180, 170, 160, 150, 140, 130, 120, 110, 120, 130, 140};
  cases[5].profile = cases[4].profile;
  cases[5].profile[19] = 100;  // the second minimum moves to 19
  cases[5].profile[20] = 115;
  cases[8].profile = {200, 190, 180, 170, 160, 150, 140, 130, 120, 110, 100, 180,
                      175, 170, 165, 160, 155, 150, 145, 140, 135, 130, 125, 120};
  {
    std::vector<uint8_t> p(24);
    for (int k = 0; k < 24; ++k) p[k] = k % 4 == 1 ? 50 : k % 4 == 3 ? 200 : 125;
    p[0] = 200;
    p[20] = 198;  // then a minimum at 21 only 5 below the maximum at 19: the 11th extremum
    p[21] = 195;
    p[22] = p[23] = 199;
    cases[9].profile = p;
  }
  for (Case& c : cases) {
    std::vector<uint8_t> p = c.profile;
    ASSERT_EQ(p.size(), 24u) << c.what;
    EXPECT_EQ(MeasureProfilePeriod(p.data(), false), c.period) << c.what;
  }
}

// The extrema walked position by position, as the period is defined: a strict local minimum
// (maximum) is kept unless it is above 230 (below 20) or one of the last two kept is of its kind
// less than 3 positions before it; past ten kept, the rest are dropped.
int ReferencePeriod(const uint8_t* p) {
  int kind[10], position[10], count = 0;
  auto tooClose = [&](int t, int k) {
    for (int back = 1; back <= 2 && back <= count; ++back)
      if (kind[count - back] == t && k - position[count - back] < 3) return true;
    return false;
  };
  for (int k = 1; k < 23; ++k) {
    const int u = p[k - 1], v = p[k], w = p[k + 1];
    int t = 0;
    if (v <= u && v <= w && (v < u || v < w)) {
      if (v <= 230) t = 1;
    } else if (v >= u && v >= w && (v > u || v > w) && v >= 20) {
      t = 2;
    }
    if (t == 0 || tooClose(t, k) || count == 10) continue;
    kind[count] = t;
    position[count++] = k;
  }
  for (int i = 1; i < count; ++i)
    if (kind[i] == kind[i - 1]) return -1;
  int minima = 0;
  for (int i = 0; i < count; ++i) minima += kind[i] == 1;
  const int maxima = count - minima;
  int period;
  if (minima >= 2 || maxima >= 2) {
    const int t = minima >= 2 ? 1 : 2;
    int sum = 0, n = 0, previous = -1;
    for (int i = 0; i < count; ++i) {
      if (kind[i] != t) continue;
      if (previous >= 0) {
        sum += position[i] - previous;
        ++n;
      }
      previous = position[i];
    }
    period = 10 * sum / n;
  } else if (count == 2) {
    period = 20 * (position[1] - position[0]);
  } else {
    return -1;
  }
  if (period < 40 || period > 200) return -1;
  const int tolerance = period > 110 ? 4 : period > 90 ? 3 : 2;
  const int contrast = period > 90 ? 25 : 15;
  for (int i = 1, gap = 0; i < count; ++i) {
    const int len = position[i] - position[i - 1];
    if (gap != 0 && std::abs(len - gap) > tolerance) return -3;
    if (std::abs(p[position[i]] - p[position[i - 1]]) < contrast) return -4;
    gap = len;
  }
  return period;
}

// Random profiles of every sort (noise, noisy waves of many periods, few values with plateaus,
// values at the thresholds 20 and 230) against the walk above; every result occurs.
TEST(MeasureProfilePeriod, MatchesThePositionByPositionWalk) {
  std::mt19937 random(29);
  int seen[5] = {};  // valid, -1, -3, -4, other
  for (int trial = 0; trial < 60000; ++trial) {
    std::vector<uint8_t> p(24);
    const int sort = trial % 4;
    const double period = 2.5 + (random() % 160) / 10.0, phase = (random() % 100) / 10.0;
    for (int k = 0; k < 24; ++k) {
      const int noise = int(random() % 41) - 20;
      int v = sort == 0 ? int(random() % 256)
              : sort == 1
                  ? int(128 + (40 + random() % 90) * std::cos(6.2831853 * (k + phase) / period)) +
                        noise / 2
              : sort == 2 ? int(random() % 3) * 60 + 40
                          : (random() % 2 ? 20 : 230) + int(random() % 3) - 1;
      p[k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    const bool smooth = trial % 3 != 0;
    std::vector<uint8_t> q = p;
    const int got = MeasureProfilePeriod(q.data(), smooth);
    if (smooth) {
      std::vector<uint8_t> r(24);
      r[0] = uint8_t((p[0] + p[1]) / 2);
      for (int k = 1; k < 23; ++k) r[k] = uint8_t((p[k - 1] + p[k] + p[k + 1]) / 3);
      r[23] = uint8_t((p[22] + p[23]) / 2);
      p = r;
    }
    const int want = ReferencePeriod(p.data());
    ASSERT_EQ(got, want) << "trial " << trial;
    ++seen[want >= 40 ? 0 : want == -1 ? 1 : want == -3 ? 2 : want == -4 ? 3 : 4];
  }
  for (int i = 0; i < 4; ++i) EXPECT_GT(seen[i], 100) << "result kind " << i;
  EXPECT_EQ(seen[4], 0);
}

TEST(MeasureProfilePeriod, SmoothingAveragesNeighboursOfTheUnsmoothedProfile) {
  std::vector<uint8_t> p = Flat(0);
  p[0] = 9;
  p[5] = 90;
  p[23] = 7;
  MeasureProfilePeriod(p.data(), true);
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(p[4], 30);
  EXPECT_EQ(p[5], 30);
  EXPECT_EQ(p[6], 30);
  EXPECT_EQ(p[7], 0);
  EXPECT_EQ(p[22], 2);
  EXPECT_EQ(p[23], 3);
}

TEST(RidgeSampleOffsets, FormulaAndListedSector) {
  struct Case {
    int g, k, m, dx, dy;
  };
  const Case cases[] = {
      {0, 0, 0, -4, 12},  {0, 23, 7, 3, -11}, {0, 12, 4, 0, 0},  // along x, across y
      {4, 0, 0, -13, -4}, {4, 4, 5, -9, 1},   {4, 8, 5, -5, 1},
      {4, 21, 3, 9, -2},  {4, 23, 7, 11, 2},  {2, 12, 4, 0, 0},
      {2, 13, 3, -1, -2}, {2, 13, 5, 1, -1},  // exact zeros that floor to -1
      {6, 8, 0, -1, -6},  {6, 12, 4, 0, 0},
  };
  for (const Case& c : cases) {
    const SampleOffset o = RidgeSampleOffset(c.g, c.k, c.m);
    EXPECT_EQ(o.dx, c.dx) << c.g << " " << c.k << " " << c.m;
    EXPECT_EQ(o.dy, c.dy) << c.g << " " << c.k << " " << c.m;
  }
}

// The offset table is generated data: every rotated sector built again here by its rule (the
// products rounded apart from the sums, as the generator does), so that a platform whose cos, sin
// or floor disagreed with the generated table would fail here rather than in a score.
TEST(RidgeSampleOffsets, GeneratedTableFollowsTheRuleOnThisPlatform) {
  for (int g = 0; g < 8; ++g) {
    if (g == 4) continue;  // listed, not turned
    const double theta = g * 3.14159265358979323846 / 8;
    const double c = std::cos(theta), s = std::sin(theta);
    for (int k = 0; k < kRidgeProfileLength; ++k) {
      for (int m = 0; m < kRidgeProfilePoints; ++m) {
        const double t = m - 4, n = 12 - k;
        volatile double tc = t * c, ns = n * s, ts = t * s, nc = n * c;
        const SampleOffset o = RidgeSampleOffset(g, k, m);
        EXPECT_EQ(o.dx, int(std::floor(tc - ns))) << g << " " << k << " " << m;
        EXPECT_EQ(o.dy, int(std::floor(ts + nc))) << g << " " << k << " " << m;
      }
    }
  }
}

// The profile kernels of every level (one block and two) against the plain one and against
// MeasureProfilePeriod on the gathered profile, for every sector, on images of random bytes, of
// values at the extremum thresholds (20, 230) and the extremes (0, 255), of few values (long flat
// runs) and of stripes.
TEST(RidgeProfileKernels, EveryLevelMeasuresLikeThePlainKernel) {
  // Every sample point within 13 pixels of the centre (16, 16) and of the next block's (24, 16).
  const int size = 40, c = 16;
  std::mt19937 random(5);
  const std::vector<std::vector<int>> palettes = {
      {}, {19, 20, 21, 229, 230, 231}, {0, 255}, {0, 1, 254, 255, 128}, {100, 101}};
  for (size_t palette = 0; palette < palettes.size(); ++palette) {
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> image(size_t(size) * size);
      const std::vector<int>& values = palettes[palette];
      for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(values.empty() ? random() : values[random() % values.size()]);
      if (round % 4 == 3)  // stripes of a random period across rows or columns
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x)
            image[size_t(y) * size + x] =
                uint8_t(128 + 120 * std::cos(2 * 3.14159265358979 * ((round & 4) != 0 ? x : y) /
                                             (3 + round % 9)));
      for (int g = 0; g < 8; ++g) {
        int offsets[kRidgeProfileLength * kRidgeProfilePoints];
        uint8_t gathered[kRidgeProfileLength];
        for (int k = 0; k < kRidgeProfileLength; ++k) {
          int sum = 0;
          for (int m = 0; m < kRidgeProfilePoints; ++m) {
            const SampleOffset o = RidgeSampleOffset(g, k, m);
            offsets[k * kRidgeProfilePoints + m] = o.dy * size + o.dx;
            sum += image[size_t(c + o.dy) * size + c + o.dx];
          }
          gathered[k] = uint8_t(sum / kRidgeProfilePoints);
        }
        const uint8_t* centre = image.data() + size_t(c) * size + c;
        RidgeProfile plain;
        RidgeProfileKernels::kPlain.measure(centre, offsets, &plain);
        const int period = MeasureProfilePeriod(gathered, true);
        ASSERT_EQ(std::memcmp(plain.smoothed, gathered, kRidgeProfileLength), 0);
        ASSERT_EQ(PeriodOfExtrema(plain.smoothed, plain.minima, plain.maxima), period);
        for (VectorLevel level : UsableVectorLevels()) {
          RidgeProfile p;
          KernelsFor<RidgeProfileKernels>(level).measure(centre, offsets, &p);
          const std::string where = std::string(VectorLevelName(level)) + ", palette " +
                                    std::to_string(palette) + ", round " + std::to_string(round) +
                                    ", sector " + std::to_string(g);
          ASSERT_EQ(std::memcmp(p.smoothed, plain.smoothed, kRidgeProfileLength), 0) << where;
          ASSERT_EQ(p.minima, plain.minima) << where;
          ASSERT_EQ(p.maxima, plain.maxima) << where;
          RidgeProfile a, b, next;
          RidgeProfileKernels::kPlain.measure(centre + 8, offsets, &next);
          KernelsFor<RidgeProfileKernels>(level).measurePair(centre, centre + 8, offsets, &a, &b);
          ASSERT_EQ(std::memcmp(a.smoothed, plain.smoothed, kRidgeProfileLength), 0) << where;
          ASSERT_EQ(std::memcmp(b.smoothed, next.smoothed, kRidgeProfileLength), 0) << where;
          ASSERT_EQ(a.minima, plain.minima) << where;
          ASSERT_EQ(b.minima, next.minima) << where;
          ASSERT_EQ(a.maxima, plain.maxima) << where;
          ASSERT_EQ(b.maxima, next.maxima) << where;
        }
      }
    }
  }
}

// RefineRidgePeriods on one inner row (bh = 3: rows 0 and 2 are the outer ring).
std::vector<int> RefineRow(std::vector<int> row) {
  const int bw = int(row.size());
  std::vector<int> plane(size_t(bw) * 3, 0), scratch(2 * plane.size());
  for (int j = 0; j < bw; ++j) plane[size_t(bw) + j] = row[j];
  RefineRidgePeriods(bw, 3, plane.data(), scratch.data());
  return std::vector<int>(plane.begin() + bw, plane.begin() + 2 * bw);
}

TEST(RefineRidgePeriods, FillsAlongTheRow) {
  struct Case {
    const char* what;
    std::vector<int> in, out;
  };
  const Case cases[] = {
      {"one valid block spreads over the row",
       {0, -1, -1, -1, -1, -1, 100, -1, -1, -1, -1, 0},
       {0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0}},
      {"a gap beyond the fill weights is interpolated, then smoothed",
       {0, 100, -1, -1, -1, -1, -1, -1, -1, -1, 190, 0},
       {0, 100, 100, 100, 110, 130, 160, 180, 190, 190, 190, 0}},
      {"blocks without a direction stay 0", {0, 0, -1, 100, -3, 0, 0}, {0, 0, 100, 100, 100, 0, 0}},
      {"no valid period anywhere: the reasons stay",
       {0, -1, -2, -3, -4, 0},
       {0, -1, -2, -3, -4, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(RefineRow(c.in), c.out) << c.what;
}

TEST(RefineRidgePeriods, OutlierIsReplacedByItsNeighbours) {
  const int bw = 7, bh = 7;
  std::vector<int> plane(size_t(bw) * bh, 0), scratch(2 * plane.size());
  for (int y = 1; y < bh - 1; ++y)
    for (int x = 1; x < bw - 1; ++x) plane[size_t(y) * bw + x] = 100;
  plane[size_t(3) * bw + 3] = 121;  // 21 away from the mean of its neighbours
  RefineRidgePeriods(bw, bh, plane.data(), scratch.data());
  for (int y = 1; y < bh - 1; ++y)
    for (int x = 1; x < bw - 1; ++x) EXPECT_EQ(plane[size_t(y) * bw + x], 100) << x << "," << y;
  plane.assign(plane.size(), 0);
  for (int y = 1; y < bh - 1; ++y)
    for (int x = 1; x < bw - 1; ++x) plane[size_t(y) * bw + x] = 100;
  plane[size_t(3) * bw + 3] = 120;  // 20 away: kept, then smoothed with its neighbours
  RefineRidgePeriods(bw, bh, plane.data(), scratch.data());
  EXPECT_EQ(plane[size_t(3) * bw + 3], (8 * 100 + 120) / 9);
}

std::vector<uint8_t> Estimate(int width, int height, const std::vector<uint8_t>& work,
                              const std::vector<uint8_t>& sector) {
  std::vector<uint8_t> period(sector.size(), 0xEE),
      scratch(EstimateRidgePeriodsScratchSize(width, height));
  EstimateRidgePeriods(ViewOf(work, width, height), ViewOf(sector, width / 8, height / 8),
                       ViewOf(period, width / 8, height / 8), scratch.data());
  return period;
}

// Ridges 8 pixels apart, horizontal (sector 0) or vertical (sector 4): period 80 at every inner
// block; the outer ring is 0.
TEST(EstimateRidgePeriods, SyntheticRidgesEightPixelsApart) {
  const int width = 96, height = 80, bw = width / 8, bh = height / 8;
  for (int g : {0, 4}) {
    std::vector<uint8_t> work(size_t(width) * height), sector(size_t(bw) * bh, uint8_t(g));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        work[size_t(y) * width + x] =
            uint8_t(std::lround(128 + 100 * std::cos(2 * 3.14159265358979 * (g == 0 ? y : x) / 8)));
    const std::vector<uint8_t> period = Estimate(width, height, work, sector);
    for (int i = 0; i < bh; ++i)
      for (int j = 0; j < bw; ++j) {
        const bool inner = i > 0 && i < bh - 1 && j > 0 && j < bw - 1;
        EXPECT_EQ(period[size_t(i) * bw + j], inner ? 80 : 0)
            << "sector " << g << " block " << j << "," << i;
      }
  }
}

// Every block's profile gathered point by point (a point counts while its linear index lies in
// the image), measured and refined, against the estimate on every vector level: random images
// and sectors (runs of one sector, for the blocks measured in pairs), small and odd sizes, where
// most blocks lie near the border.
TEST(EstimateRidgePeriods, MatchesProfilesGatheredPointByPoint) {
  std::mt19937 random(41);
  const int sizes[][2] = {{64, 48}, {61, 53}, {96, 40}, {40, 96}, {24, 24}, {130, 27}};
  int measured = 0;  // blocks with a period of their own
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1], bw = width / 8, bh = height / 8;
    for (int round = 0; round < 6; ++round) {
      std::vector<uint8_t> work(size_t(width) * height), sector(size_t(bw) * bh);
      // Ridges along the rows (sector 0) or the columns (sector 4), most blocks of that sector.
      const int period = 6 + round, across = round % 2 == 0 ? 0 : 4;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          work[size_t(y) * width + x] =
              uint8_t(120 + 90 * std::cos(2 * 3.14159265358979 * (across == 0 ? y : x) / period) +
                      random() % 12);
      for (size_t b = 0; b < sector.size(); ++b)
        sector[b] = uint8_t(random() % 4 != 0 ? across : random() % 9);
      std::vector<int> expected(sector.size(), 0), scratch(2 * sector.size());
      const long long total = (long long)width * height;
      for (int i = 1; i <= bh - 2; ++i)
        for (int j = 1; j <= bw - 2; ++j) {
          const int g = sector[size_t(i) * bw + j];
          if (g == 8) continue;
          const int cx = 8 * j + 4, cy = 8 * i + 4;
          uint8_t profile[24];
          for (int k = 0; k < 24; ++k) {
            int sum = 0, n = 0;
            for (int m = 0; m < 8; ++m) {
              const SampleOffset o = RidgeSampleOffset(g, k, m);
              const long long index = (long long)(cy + o.dy) * width + cx + o.dx;
              if (index >= 0 && index < total) {
                sum += work[size_t(index)];
                ++n;
              }
            }
            profile[k] = uint8_t(n == 0 ? 255 : sum / n);
          }
          expected[size_t(i) * bw + j] = MeasureProfilePeriod(profile, true);
          measured += expected[size_t(i) * bw + j] > 0;
        }
      RefineRidgePeriods(bw, bh, expected.data(), scratch.data());
      std::vector<uint8_t> want(sector.size());
      for (size_t b = 0; b < want.size(); ++b) want[b] = uint8_t(expected[b] & 0xFF);
      for (VectorLevel level : UsableVectorLevels()) {
        const ScopedVectorLevel scope(level);
        EXPECT_EQ(Estimate(width, height, work, sector), want)
            << VectorLevelName(level) << ", " << width << " x " << height << ", round " << round;
      }
    }
  }
  EXPECT_GT(measured, 100);
}

TEST(EstimateRidgePeriods, FlatImageAndBlocksWithoutDirection) {
  const int width = 64, height = 48, bw = width / 8, bh = height / 8;
  const std::vector<uint8_t> work(size_t(width) * height, 128);
  std::vector<uint8_t> sector(size_t(bw) * bh, 0);
  sector[size_t(2) * bw + 3] = 8;
  const std::vector<uint8_t> period = Estimate(width, height, work, sector);
  for (int i = 0; i < bh; ++i)
    for (int j = 0; j < bw; ++j) {
      const bool measured = i > 0 && i < bh - 1 && j > 0 && j < bw - 1 && !(i == 2 && j == 3);
      EXPECT_EQ(period[size_t(i) * bw + j], measured ? 255 : 0) << j << "," << i;
    }
}

TEST(EstimateRidgePeriods, TooFewBlocksGiveAZeroPlane) {
  for (auto [width, height] : {std::pair<int, int>{64, 23}, {23, 64}, {8, 8}}) {
    const std::vector<uint8_t> work(size_t(width) * height, 90),
        sector(size_t(width / 8) * (height / 8), 0);
    for (uint8_t v : Estimate(width, height, work, sector))
      EXPECT_EQ(v, 0) << width << " x " << height;
  }
}

}  // namespace
}  // namespace kiv
