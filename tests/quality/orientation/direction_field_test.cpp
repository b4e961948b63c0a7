// Half-scale direction field: differences, window directions, folded differences, smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference.h"
#include "quality/orientation/estimate_half_directions.h"
#include "quality/orientation/estimate_window_directions.h"
#include "quality/orientation/measure_directional_differences.h"
#include "quality/orientation/smooth_strength.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;
using Words = std::vector<long long>;  // 8-byte aligned scratch

struct Field {
  Plane fine, coarse, fineStrength, coarseStrength;
};

Field Estimate(const Plane& image, int w, int h, const Plane* halfClass = nullptr) {
  const int w2 = w / 2, h2 = h / 2;
  const size_t n2 = static_cast<size_t>(w2) * h2;
  Field f{Plane(n2, 0), Plane(n2, 0), Plane(n2), Plane(n2)};
  const Plane classes = halfClass != nullptr ? *halfClass : Plane(n2, 1);
  Words scratch(EstimateHalfDirectionsScratchSize(w2, h2) / 8 + 1);
  EstimateHalfDirections(ViewOf(image, w, 2 * h2), ViewOf(classes, w2, h2), ViewOf(f.fine, w2, h2),
                         ViewOf(f.coarse, w2, h2), ViewOf(f.fineStrength, w2, h2),
                         ViewOf(f.coarseStrength, w2, h2), scratch.data());
  return f;
}

TEST(MeasureDirectionalDifferences, FourPairsAroundTheCentre) {
  // 5 x 5 image: only half cell (1, 1), centred on pixel (2, 2), has differences.
  const Plane image = {
      0, 0,  0,   0,  0,  //
      0, 10, 20,  31, 0,  //
      0, 40, 100, 61, 0,  //
      0, 70, 80,  91, 0,  //
      0, 0,  0,   0,  0,
  };
  Plane records(4 * 2 * 2, 99);
  const Plane classes(4, 0);
  MeasureDirectionalDifferences(ViewOf(image, 5, 2 * 2), ViewOf(classes, 2, 2), records.data());
  // d0: (60 + 39) / 2; d1: (90 + 9) / 2; d2: (80 + 20) / 2; d3: (69 + 30) / 2.
  EXPECT_EQ(records, (Plane{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 49, 49, 50, 49}));

  const Plane background = {0, 0, 0, 254};
  MeasureDirectionalDifferences(ViewOf(image, 5, 2 * 2), ViewOf(background, 2, 2), records.data());
  EXPECT_EQ(records, Plane(16, 0));
}

TEST(MeasureDirectionalDifferences, MatchesItsDefinitionOnEveryWidth) {
  // Random images with extreme values and some background cells, on every vector level; the
  // widths leave every remainder of eight and of sixteen cells, and an odd width leaves a last
  // image column no cell reads.
  std::mt19937 rng(23);
  for (int width : {4, 17, 18, 19, 33, 34, 47, 66, 67, 80}) {
    const int height = 9, w2 = width / 2, h2 = height / 2;
    SCOPED_TRACE(width);
    Plane image(static_cast<size_t>(width) * height), classes(static_cast<size_t>(w2) * h2);
    for (auto& p : image)
      p = static_cast<uint8_t>(rng() % 3 == 0 ? 255 * (rng() % 2) : rng() % 256);
    for (auto& c : classes)
      c = static_cast<uint8_t>(rng() % 7 == 0 ? 128 + rng() % 128 : rng() % 128);
    Plane expected(4 * classes.size(), 0);
    for (int hy = 1; hy < h2; ++hy) {
      for (int hx = 1; hx < w2; ++hx) {
        if (classes[hy * w2 + hx] & kBackgroundFlag) continue;
        auto at = [&](int x, int y) { return static_cast<int>(image[y * width + x]); };
        const int x = 2 * hx, y = 2 * hy, p = at(x, y);
        auto pd = [&](int a, int b) { return (std::abs(p - a) + std::abs(p - b)) / 2; };
        uint8_t* r = &expected[4 * (hy * w2 + hx)];
        r[0] = static_cast<uint8_t>(pd(at(x - 1, y), at(x + 1, y)));
        r[1] = static_cast<uint8_t>(pd(at(x - 1, y - 1), at(x + 1, y + 1)));
        r[2] = static_cast<uint8_t>(pd(at(x, y - 1), at(x, y + 1)));
        r[3] = static_cast<uint8_t>(pd(at(x + 1, y - 1), at(x - 1, y + 1)));
      }
    }
    for (VectorLevel level : UsableVectorLevels()) {
      const ScopedVectorLevel scope(level);
      Plane records(expected.size(), 99);
      MeasureDirectionalDifferences(ViewOf(image, width, 2 * h2), ViewOf(classes, w2, h2),
                                    records.data());
      EXPECT_EQ(records, expected) << VectorLevelName(level);
    }
  }
}

// Both scales hold code (and strength) everywhere.
void ExpectEverywhere(const Field& f, uint8_t code, int strength = -1) {
  EXPECT_EQ(f.fine, Plane(f.fine.size(), code));
  EXPECT_EQ(f.coarse, Plane(f.coarse.size(), code));
  if (strength < 0) return;
  EXPECT_EQ(f.fineStrength, Plane(f.fine.size(), uint8_t(strength)));
  EXPECT_EQ(f.coarseStrength, Plane(f.fine.size(), uint8_t(strength)));
}

TEST(EstimateHalfDirections, UniformImageHasNoDirection) {
  ExpectEverywhere(Estimate(Plane(40 * 36, 128), 40, 36), kNoDirection, 254);
}

TEST(EstimateHalfDirections, StripesGiveTheirDirection) {
  const int w = 48, h = 40;
  Plane vertical(w * h), horizontal(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      vertical[y * w + x] = (x / 2) % 2 ? 200 : 50;    // D2 = 0, D1 = D3 < D0
      horizontal[y * w + x] = (y / 2) % 2 ? 200 : 50;  // base 105 + 15 = 120, written as 0
    }
  }
  ExpectEverywhere(Estimate(vertical, w, h), 60);
  ExpectEverywhere(Estimate(horizontal, w, h), 0);
}

TEST(EstimateHalfDirections, BackgroundCellsAreFlaggedAndDoNotContribute) {
  const int w = 40, h = 40;
  std::mt19937 rng(3);
  Plane image(w * h);
  for (auto& p : image) p = static_cast<uint8_t>(rng() % 256);
  Plane classes(20 * 20, 1);
  classes[5 * 20 + 5] = 254;
  classes[6 * 20 + 6] = 255;
  const Field f = Estimate(image, w, h, &classes);
  EXPECT_EQ(f.fine[5 * 20 + 5], kBackgroundFlag);
  EXPECT_EQ(f.fineStrength[5 * 20 + 5], 254);
  EXPECT_EQ(f.coarseStrength[6 * 20 + 6], 255);
}

TEST(EstimateWindowDirections, BackgroundRecordsAreLeftOutOfTheWindows) {
  // Records of a background cell (and of the outer ring) count for no window, even when they
  // hold differences.
  const int w2 = 12, h2 = 10;
  std::mt19937 rng(9);
  Plane records(4 * w2 * h2);
  for (auto& r : records) r = static_cast<uint8_t>(rng() % 60);
  Plane classes(w2 * h2, 0);
  classes[4 * w2 + 5] = 254;
  Plane cleared = records;
  std::fill(cleared.begin() + 4 * (4 * w2 + 5), cleared.begin() + 4 * (4 * w2 + 6), 0);
  for (int y = 0; y < h2; ++y) {
    for (int x = 0; x < w2; ++x) {
      if (x == 0 || y == 0 || x == w2 - 1 || y == h2 - 1) {
        std::fill(cleared.begin() + 4 * (y * w2 + x), cleared.begin() + 4 * (y * w2 + x + 1), 0);
      }
    }
  }
  Words scratch(EstimateWindowDirectionsScratchSize(w2, h2, 3) / 8 + 1);
  Plane s1(w2 * h2), d1(w2 * h2, 0), s2(w2 * h2), d2(w2 * h2, 0);
  EstimateWindowDirections(records.data(), ViewOf(classes, w2, h2), 3, ViewOf(d1, w2, h2),
                           ViewOf(s1, w2, h2), scratch.data());
  EstimateWindowDirections(cleared.data(), ViewOf(classes, w2, h2), 3, ViewOf(d2, w2, h2),
                           ViewOf(s2, w2, h2), scratch.data());
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(d1[4 * w2 + 5], kBackgroundFlag);
}

TEST(EstimateWindowDirections, FlatLimitAndStrength) {
  // A 3 x 3 plane with radius 0: only the centre's record counts, for the centre itself.
  struct Case {
    int d0;
    uint8_t code, strength;
  };
  // d = (d0, 3, 1, 0): pair (D2, D3) wins, J = trunc(15 x 23 / -27) = -12 for d0 = 10;
  // M = d0 = 9 reaches 9 x 1 x 1: strength 254.
  const Case cases[] = {{10, 63, 0}, {9, 63, 254}};
  for (const Case& c : cases) {
    Plane records(4 * 9, 0);
    const uint8_t centre[4] = {static_cast<uint8_t>(c.d0), 3, 1, 0};
    std::copy(centre, centre + 4, records.begin() + 4 * 4);
    Plane strength(9), direction(9, 0);
    const Plane classes(9, 0);
    Words scratch(EstimateWindowDirectionsScratchSize(3, 3, 0) / 8 + 1);
    EstimateWindowDirections(records.data(), ViewOf(classes, 3, 3), 0, ViewOf(direction, 3, 3),
                             ViewOf(strength, 3, 3), scratch.data());
    EXPECT_EQ(direction[4], c.code) << c.d0;
    EXPECT_EQ(strength[4], c.strength) << c.d0;
    EXPECT_EQ(direction[0], 127);  // the outer ring never contributes: nothing in its window
  }
}

// The window directions by their definition: sums over the whole window for every cell, then
// the steps with plain integer arithmetic, one cell after the other.
void WindowDirectionsDefinition(const Plane& records, const Plane& classes, int w2, int h2, int a,
                                Plane* strength, Plane* direction) {
  for (int hy = 0; hy < h2; ++hy) {
    for (int hx = 0; hx < w2; ++hx) {
      const int cell = hy * w2 + hx;
      if (classes[cell] & kBackgroundFlag) {
        (*direction)[cell] |= kBackgroundFlag;
        (*strength)[cell] = classes[cell] == 255 ? 255 : 254;
        continue;
      }
      long long s[4] = {0, 0, 0, 0};
      for (int qy = std::max(1, hy - a); qy <= std::min(h2 - 2, hy + a); ++qy) {
        for (int qx = std::max(1, hx - a); qx <= std::min(w2 - 2, hx + a); ++qx) {
          if (classes[qy * w2 + qx] & kBackgroundFlag) continue;
          for (int k = 0; k < 4; ++k) s[k] += records[4 * (qy * w2 + qx) + k];
        }
      }
      const long long d[4] = {s[0], (s[1] * 91) / 128, s[2], (s[3] * 91) / 128};
      const long long m = std::max({d[0], d[1], d[2], d[3]});
      // Pairs (D1, D2), (D2, D3), (D3, D0), (D0, D1); a later one wins only when strictly smaller.
      const int first[4] = {1, 2, 3, 0};
      const int bases[4] = {45, 75, 105, 15};
      int p = 0;
      for (int q = 1; q < 4; ++q) {
        if (d[first[q]] + d[(first[q] + 1) % 4] < d[first[p]] + d[(first[p] + 1) % 4]) p = q;
      }
      long long A = d[first[p]], B = d[(first[p] + 1) % 4], Cn = d[(first[p] + 2) % 4],
                E = d[(first[p] + 3) % 4];
      const long long den = A + B + Cn + E - 4 * m;
      int code = kNoDirection, str = 254;
      if (den != 0) {
        const long long j = (15 * (3 * (Cn - E) - A + B)) / den;
        code = static_cast<int>(bases[p] + j) % kDirectionSteps;
        if (B < A) {
          A = B;
          Cn = E;
        }
        const long long k = ((Cn - A) * (15 - std::llabs(j))) / 30;
        A = A < k ? 0 : A - k;
        str = Cn + k == 0 ? 254 : static_cast<int>((A * 254) / (Cn + k));
      }
      if (m <= 9LL * (2 * a + 1) * (2 * a + 1)) str = 254;
      (*direction)[cell] = static_cast<uint8_t>(code);
      (*strength)[cell] = static_cast<uint8_t>(str);
    }
  }
}

TEST(EstimateWindowDirections, MatchesItsDefinition) {
  // Random records of several kinds (full range, low and flat, one strong direction), with some
  // background cells, on widths that leave every remainder of four cells.
  struct Case {
    int w2, h2, a, kind;
  };
  const Case cases[] = {{13, 11, 3, 0},  {14, 9, 1, 1},  {15, 40, 15, 0}, {16, 16, 0, 2},
                        {41, 37, 15, 2}, {42, 23, 3, 1}, {3, 3, 2, 0},    {5, 7, 40, 0}};
  std::mt19937 rng(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w2 << " x " << c.h2 << ", radius " << c.a << ", kind " << c.kind);
    const size_t n = static_cast<size_t>(c.w2) * c.h2;
    Plane records(4 * n), classes(n);
    for (size_t i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k) {
        int v = static_cast<int>(rng() % 256);
        if (c.kind == 1) v %= 12;                 // near the flat limit
        if (c.kind == 2) v = k == 2 ? v % 4 : v;  // one direction dominates
        records[4 * i + k] = static_cast<uint8_t>(v);
      }
      const int r = static_cast<int>(rng() % 16);
      classes[i] = static_cast<uint8_t>(r == 0 ? 254 : r == 1 ? 255 : r % 3);
    }
    Plane strength(n), direction(n), expectedStrength(n), expectedDirection(n);
    for (size_t i = 0; i < n; ++i)
      direction[i] = expectedDirection[i] = static_cast<uint8_t>(rng() % 128);
    WindowDirectionsDefinition(records, classes, c.w2, c.h2, c.a, &expectedStrength,
                               &expectedDirection);
    Words scratch(EstimateWindowDirectionsScratchSize(c.w2, c.h2, c.a) / 8 + 1);
    EstimateWindowDirections(records.data(), ViewOf(classes, c.w2, c.h2), c.a,
                             ViewOf(direction, c.w2, c.h2), ViewOf(strength, c.w2, c.h2),
                             scratch.data());
    EXPECT_EQ(direction, expectedDirection);
    EXPECT_EQ(strength, expectedStrength);
  }
}

TEST(DirectionDifference, FoldsAndIgnoresFlaggedCodes) {
  struct Case {
    uint8_t a, b, expected;
  };
  const Case cases[] = {{2, 118, 0},
                        {10, 100, 30},
                        {0, 6, 0},
                        {0, 7, 7},
                        {60, 0, 60},
                        {0, 61, 59},
                        {0x85, 10, 0},
                        {10, 0x85, 0},
                        {kNoDirection, 0, 0},
                        {kNoDirection, 60, 53},
                        {kNoDirection, kNoDirection, 0}};
  for (const Case& c : cases) {
    uint8_t out = 99;
    DirectionDifference(ConstPlaneView{&c.a, 1, 1}, ConstPlaneView{&c.b, 1, 1},
                        PlaneView{&out, 1, 1});
    EXPECT_EQ(out, c.expected) << int(c.a) << " vs " << int(c.b);
  }
}

// The smoothing by its definition: usable strengths of the window as they were before the step.
void SmoothDefinition(Plane* direction, Plane* strength, int w, int h, int a) {
  const Plane before = *strength;
  const int needed = ((2 * a + 1) * (2 * a + 1) * 75) / 100;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int n = 0, s = 0;
      for (int v = std::max(0, y - a); v <= std::min(h - 1, y + a); ++v) {
        for (int u = std::max(0, x - a); u <= std::min(w - 1, x + a); ++u) {
          if (before[v * w + u] < 220) {
            ++n;
            s += before[v * w + u];
          }
        }
      }
      if (n < needed || n == 0) {  // no usable cell at all (possible for radius 0)
        (*strength)[y * w + x] = 254;
        (*direction)[y * w + x] |= kBackgroundFlag;
      } else {
        (*strength)[y * w + x] = static_cast<uint8_t>(s / n);
      }
    }
  }
}

TEST(SmoothStrength, MatchesItsDefinition) {
  std::mt19937 rng(5);
  struct Case {
    int w, h, a;
  };
  // Radius 0 needs no usable cell by the 75 % rule; a cell without any is still flagged. Rows of
  // 31 and 17 cells leave the vector kernels last cells of their own.
  const Case cases[] = {{24, 24, 5}, {31, 17, 5}, {17, 31, 5}, {5, 40, 1}, {12, 12, 0}};
  for (const Case& c : cases) {
    Plane strength(c.w * c.h), direction(c.w * c.h);
    // Mostly usable strengths, some at 219 and 220 and some unusable.
    for (auto& s : strength)
      s = static_cast<uint8_t>(rng() % 8 == 0 ? 219 + rng() % 37 : rng() % 200);
    for (auto& d : direction) d = static_cast<uint8_t>(rng() % kDirectionSteps);
    Plane expectedStrength = strength, expectedDirection = direction;
    SmoothDefinition(&expectedDirection, &expectedStrength, c.w, c.h, c.a);
    for (VectorLevel level : UsableVectorLevels()) {
      SCOPED_TRACE(testing::Message()
                   << c.w << " x " << c.h << ", radius " << c.a << ", " << VectorLevelName(level));
      const ScopedVectorLevel scope(level);
      Plane s = strength, d = direction;
      Words scratch(SmoothStrengthScratchSize(c.w, c.h, c.a) / 8 + 1);
      SmoothStrength(c.a, ViewOf(s, c.w, c.h), ViewOf(d, c.w, c.h), scratch.data());
      EXPECT_EQ(s, expectedStrength);
      EXPECT_EQ(d, expectedDirection);
    }
  }
}

TEST(SmoothStrength, CellsNearTheBorderAreAlwaysFlagged) {
  const int w = 20, h = 20;
  Plane strength(w * h, 100), direction(w * h, 30);
  Words scratch(SmoothStrengthScratchSize(w, h, 5) / 8 + 1);
  SmoothStrength(kStrengthSmoothingRadius, ViewOf(strength, w, h), ViewOf(direction, w, h),
                 scratch.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Closer than 3 cells to an edge: at most 8 x 11 = 88 cells, fewer than 90. Near a corner
      // 9 x 9 = 81 are too few as well, 9 x 10 = 90 are enough.
      const int cols = std::min(w - 1, x + 5) - std::max(0, x - 5) + 1;
      const int rows = std::min(h - 1, y + 5) - std::max(0, y - 5) + 1;
      const bool nearEdge = cols * rows < 90;
      if (std::min({x, y, w - 1 - x, h - 1 - y}) < 3) {
        ASSERT_TRUE(nearEdge);
      }
      ASSERT_EQ(strength[y * w + x], nearEdge ? 254 : 100) << x << "," << y;
      ASSERT_EQ(direction[y * w + x], nearEdge ? kBackgroundFlag + 30 : 30) << x << "," << y;
    }
  }
}

TEST(SmoothStrength, UniformImageFlagsEveryCell) {
  const Field f = Estimate(Plane(40 * 36, 128), 40, 36);
  Plane strength = f.fineStrength, direction = f.fine;
  Words scratch(SmoothStrengthScratchSize(20, 18, 5) / 8 + 1);
  SmoothStrength(5, ViewOf(strength, 20, 18), ViewOf(direction, 20, 18), scratch.data());
  EXPECT_EQ(direction, Plane(direction.size(), kNoDirection | kBackgroundFlag));
  EXPECT_EQ(strength, Plane(direction.size(), 254));
}

}  // namespace
}  // namespace kiv
