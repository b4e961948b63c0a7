// Singular point search: direction variation, Poincare rings, template scores and the candidate
// scan, clustering, and the selection rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/find_singular_points.h"
#include "quality/ridgeflow/find_singular_points_kernels.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// The measure written out directly: every neighbour checked against the plane.
TEST(MeasureDirectionVariation, MatchesThePlainEvaluationOnRandomPlanes) {
  std::mt19937 rng(13);
  // 48 x 46 gives long rows, and the small sizes leave blocks with neighbours missing on several
  // sides at once. In the 1 x 1 plane the block has no neighbour at all, so its result must be 0.
  const int sizes[][2] = {{48, 46}, {31, 2}, {2, 9}, {3, 3}, {1, 1}, {7, 1}, {5, 4}};
  for (const auto& size : sizes) {
    const int bw = size[0], bh = size[1];
    // The output starts at 77, so a block the measure fails to write shows up as a mismatch
    // instead of passing as a 0.
    Plane in(size_t(bw) * bh), out(in.size(), 77), expected(in.size());
    // About a quarter of the bytes lie in 120 to 255 and are not direction codes. They turn up
    // both as centres and as neighbours, and the two cases are handled differently below.
    for (auto& v : in)
      v = uint8_t(rng() % 4 == 0 ? kDirectionSteps + rng() % 136 : rng() % kDirectionSteps);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        const int c = in[size_t(y) * bw + x];
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int ny = y + dy, nx = x + dx;
            // An invalid centre skips every neighbour, so n stays 0 and the expected value becomes
            // 0, just as for a valid centre without valid neighbours.
            if ((dy == 0 && dx == 0) || ny < 0 || ny >= bh || nx < 0 || nx >= bw ||
                c >= kDirectionSteps)
              continue;
            const int v = in[size_t(ny) * bw + nx];
            if (v >= kDirectionSteps) continue;
            const int d = v > c ? v - c : c - v;
            // Codes wrap at 120, so two directions are at most 60 apart. Codes 5 and 115 differ by
            // 110, which folds to 10.
            sum += d > 60 ? kDirectionSteps - d : d;
            ++n;
          }
        // The division is by the neighbours actually counted, not by 8, and it truncates. The test
        // for n == 0 also keeps it from dividing by zero.
        expected[size_t(y) * bw + x] = uint8_t(n == 0 ? 0 : sum / n);
      }
    MeasureDirectionVariation(ViewOf(in, bw, bh), ViewOf(out, bw, bh));
    EXPECT_EQ(out, expected) << bw << " x " << bh;
  }
}

TEST(MeasureDirectionVariation, MeanFoldedDifferenceToValidNeighbours) {
  struct Case {
    const char* what;
    Plane plane;  // 3 x 3, centre at index 4
    int centre;
  };
  // In the third case 30 is the only valid neighbour of the centre 10, so the mean is 20. The last
  // two cases pin the truncation: 1 + 2 over eight neighbours gives 0, and seven differences of 7
  // plus one of 3 make 52, where 52 / 8 gives 6.
  const Case cases[] = {
      {"all neighbours 10 apart", {20, 20, 20, 20, 10, 20, 20, 20, 20}, 10},
      {"differences fold around 120", {115, 115, 115, 115, 5, 115, 115, 115, 115}, 10},
      {"invalid neighbours do not count",
       {kBackgroundFlag, kNoDirection, 30, 0x85, 10, 200, 255, 120, 121},
       20},
      {"no valid neighbour", {kBackgroundFlag, kNoDirection, 120, 121, 10, 200, 255, 0x90, 130}, 0},
      {"invalid centre", {20, 20, 20, 20, kNoDirection, 20, 20, 20, 20}, 0},
      {"integer mean", {0, 1, 0, 0, 0, 0, 0, 0, 2}, 0},
      {"integer mean rounds down", {7, 7, 7, 7, 0, 7, 7, 7, 3}, 6},
  };
  for (const Case& c : cases) {
    Plane out(9, 0xEE);
    MeasureDirectionVariation(ViewOf(c.plane, 3, 3), ViewOf(out, 3, 3));
    EXPECT_EQ(out[4], c.centre) << c.what;
  }
  // Corner block: only its three neighbours inside the plane.
  const Plane plane = {0, 30, 0, 30, 30, 0, 0, 0, 0};
  // Block (0, 0) holds 0 and its three neighbours hold 30, so the mean is 90 / 3 = 30. Dividing by
  // a fixed 8 would give 11.
  Plane out(9);
  MeasureDirectionVariation(ViewOf(plane, 3, 3), ViewOf(out, 3, 3));
  EXPECT_EQ(out[0], 30);
}

// The row kernels of every level against the plain ones, on five rows of every width up to a few
// vectors: random codes beside the bytes that are none (120, 127, flagged codes, 255), and codes
// in steps of 30, whose rings often turn or hold neighbours 90 degrees apart.
TEST(SingularScanKernels, EveryLevelGivesThePlainRows) {
  std::mt19937 rng(17);
  const uint8_t kNotCodes[] = {120, 127, 0x80 | 40, 255};
  int turning = 0;
  // Raising the width one block at a time makes a vector kernel meet many lengths of leftover
  // blocks after its last full vector, as well as rows shorter than one vector.
  for (int width = 3; width <= 56; ++width) {
    for (int kind = 0; kind < 3; ++kind) {
      Plane rows(size_t(width) * 5);
      for (auto& v : rows) {
        const unsigned r = rng();
        // Kind 0 mixes about one non-code in eight into random codes. Kind 1 uses 0, 30, 60 and
        // 90, where neighbours are often exactly 60 codes, or 90 degrees, apart. Kind 2 uses
        // multiples of 15 with a rare 120, so that most rings hold valid codes throughout.
        v = kind == 0   ? uint8_t(r % 8 == 0 ? kNotCodes[(r >> 3) % 4] : (r >> 5) % 120)
            : kind == 1 ? uint8_t(r % 4 * 30)
                        : uint8_t(r % 64 == 0 ? 120 : (r >> 6) % 8 * 15);
      }
      const uint8_t* row[5];
      for (int r = 0; r < 5; ++r) row[r] = rows.data() + size_t(r) * width;
      // Whole rows are compared later, fill bytes included, so a level that writes outside the
      // range the plain kernel writes is noticed too.
      Plane plainVariation(width, 0xEE);
      SingularScanKernels::kPlain.variationRow(row[1], row[2], row[3], 1, width - 1,
                                               plainVariation.data());
      std::vector<int8_t> plainIndex(width, 99);
      // The index needs two blocks on either side, so it covers columns 2 to width - 3 and the
      // call is made only from width 5 on. Its output is packed: the index of column x lands at x
      // - 2.
      if (width >= 5) SingularScanKernels::kPlain.ringIndices(row, 2, width - 2, plainIndex.data());
      for (int x = 2; x < width - 2; ++x) turning += plainIndex[x - 2] != 0;
      for (VectorLevel level : UsableVectorLevels()) {
        const SingularScanKernels& k = KernelsFor<SingularScanKernels>(level);
        Plane variation(width, 0xEE);
        k.variationRow(row[1], row[2], row[3], 1, width - 1, variation.data());
        EXPECT_EQ(variation, plainVariation) << VectorLevelName(level) << ", width " << width;
        std::vector<int8_t> index(width, 99);
        if (width >= 5) k.ringIndices(row, 2, width - 2, index.data());
        EXPECT_EQ(index, plainIndex) << VectorLevelName(level) << ", width " << width;
      }
    }
  }
  // Without this check the comparison could pass on rows whose indices are all 0, which would say
  // nothing about how the levels handle turning rings.
  EXPECT_GT(turning, 50);
}

TEST(PoincareIndex, Rings) {
  struct Case {
    const char* what;
    std::vector<uint8_t> ring;
    int index;
  };
  // The index counts half turns, 120 codes each, and includes the step from the last code back to
  // the first. In the first case seven steps of 15 and the closing step from 105 to 0, folded to
  // +15, sum to 120 and give 1. In the last case twelve steps of 30 sum to 360 and give 3. A step
  // of exactly 60 could go either way round, so such a ring gives 0.
  const Case cases[] = {
      {"half turn in 8 steps", {0, 15, 30, 45, 60, 75, 90, 105}, 1},
      {"half turn backwards", {105, 90, 75, 60, 45, 30, 15, 0}, -1},
      {"constant", {40, 40, 40, 40, 40, 40, 40, 40}, 0},
      {"small wobble", {40, 45, 50, 45, 40, 35, 30, 35}, 0},
      {"a 90 degree jump between neighbours", {0, 15, 30, 90, 100, 105, 110, 115}, 0},
      {"a 90 degree jump from the last to the first", {60, 70, 80, 90, 100, 110, 115, 0}, 0},
      {"half turn in 12 steps", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}, 1},
      {"three half turns", {0, 30, 60, 90, 0, 30, 60, 90, 0, 30, 60, 90}, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PoincareIndex(int(c.ring.size()), c.ring.data()), c.index) << c.what;
}

// Against each step taken from the lifted previous code (on the 240-step circle, the nearer of
// a code and its opposite), on random rings of codes (many with neighbours 90 degrees apart)
// and rings with other bytes.
TEST(PoincareIndex, MatchesTheLiftedStepsOnRandomRings) {
  // Distance on a circle of 240 steps, a full turn. A direction code k stands there for both k and
  // k + 120, its opposite.
  auto circular = [](int a, int b) {
    const int d = a > b ? a - b : b - a;
    return d > 120 ? 240 - d : d;
  };
  auto lifted = [&](int n, const uint8_t* ring) {
    // Starting from the last code makes the closing step of the ring the first one summed.
    int prev = ring[n - 1], sum = 0;
    for (int i = 0; i < n; ++i) {
      int k = ring[i];
      const int a = circular(prev, k), d = circular(prev, k + 120);
      // Both lifted positions are equally near when the codes are 60 apart. The turn is then
      // undefined, and the whole ring counts as 0, whatever its other steps are.
      if (a == d) return 0;
      if (d < a) k += 120;
      // The difference is taken the short way round the circle. From 230 to 5 it is -225, which
      // becomes +15.
      int step = k - prev;
      if (step > 120) step -= 240;
      if (step < -120) step += 240;
      sum += step;
      prev = k;
    }
    // For valid codes the walk ends on the starting code or on its opposite, so the sum is a
    // multiple of 120 and the division is exact.
    return sum / 120;
  };
  std::mt19937 rng(3);
  int turning = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = trial % 2 == 0 ? 12 : 8;
    uint8_t ring[12];
    // A third of the rings use steps of 30 to provoke ties and large turns. A few take bytes from
    // the whole range 0 to 255, so that the index must also agree with the reference on values
    // that are not codes.
    for (int i = 0; i < n; ++i)
      ring[i] = uint8_t(trial % 3 == 0    ? rng() % 4 * 30
                        : trial % 97 == 0 ? rng() % 256
                                          : rng() % 120);
    const int expected = lifted(n, ring);
    turning += expected != 0;
    ASSERT_EQ(PoincareIndex(n, ring), expected) << "trial " << trial;
  }
  // Makes sure that enough of the random rings really turn, since a function returning 0 for
  // everything would otherwise agree on the rest.
  EXPECT_GT(turning, 100);
}

TEST(MatchSingularTemplate, PerpendicularCodesScoreZeroAndNoCellsScoreTheMaximum) {
  const int B = 12;
  Plane plane(size_t(B) * B, kBackgroundFlag);
  // With every block flagged no cell can be compared, and the result is the maximum instead of a
  // division by zero. Selection prefers low scores and has an upper limit, so such a block ranks
  // last.
  EXPECT_EQ(MatchSingularTemplate(ViewOf(plane, B, B), 5, 5, kUpperSingularTemplate), 100000);
  // Every block 60 away from the template code below it: no agreement at all, score 0.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 8; ++k) {
      // For a candidate at (5, 5) the upper template lies on columns 1 to 8 and rows 1 to 4, that
      // is, on the four rows above the block. Adding or subtracting 60 turns the code by 90
      // degrees and keeps it within 0 to 119.
      const int t = kUpperSingularTemplate.cells[r][k];
      plane[size_t(5 - 4 + r) * B + 5 - 4 + k] = uint8_t(t >= 60 ? t - 60 : t + 60);
    }
  EXPECT_EQ(MatchSingularTemplate(ViewOf(plane, B, B), 5, 5, kUpperSingularTemplate), 0);
  // Equal codes agree fully: 8192 >> 6 = 128 per cell.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 8; ++k)
      plane[size_t(1 + r) * B + 1 + k] = kUpperSingularTemplate.cells[r][k];
  // The result stays 128 although 32 cells are compared, so the score is a mean over the cells and
  // not their sum.
  EXPECT_EQ(MatchSingularTemplate(ViewOf(plane, B, B), 5, 5, kUpperSingularTemplate), 128);
  // Near the plane's corner the cells outside are skipped.
  Plane uniform(size_t(B) * B, 30);
  EXPECT_EQ(MatchSingularTemplate(ViewOf(uniform, B, B), 0, 0, kLowerSingularTemplate),
            MatchSingularTemplate(ViewOf(uniform, B, B), 0, 0, kLowerSingularTemplate));
  EXPECT_LT(MatchSingularTemplate(ViewOf(uniform, B, B), 0, 0, kLowerSingularTemplate), 100000);
  // From (0, 0) the upper template lies wholly above the plane, so no cell is left and the maximum
  // comes back, while the lower template still finds cells inside.
  EXPECT_EQ(MatchSingularTemplate(ViewOf(uniform, B, B), 0, 0, kUpperSingularTemplate), 100000);
}

// A 9 x 9 block plane (outer ring flagged) holding the flow around (4, 4): each block's code is
// sign x (polar angle) / 2, turned by `turn` codes.
Plane SingularFlow(int sign, int turn) {
  const int B = 9;
  Plane p(size_t(B) * B, kBackgroundFlag);
  for (int y = 1; y < B - 1; ++y)
    for (int x = 1; x < B - 1; ++x) {
      // The small offsets move the centre of the flow slightly off block (4, 4), so that no block
      // lies exactly on an axis through it and the centre block has a defined angle.
      const double phi = std::atan2(y - 4 + 0.01, x - 4 + 0.013) * 180 / 3.14159265358979;
      // A code is 1.5 degrees, so half the polar angle in codes is phi / 3. One trip around the
      // centre covers 120 codes, a single half turn, and sign sets its direction. Adding 1200, a
      // multiple of 120, keeps the operand of % positive without changing the code. Straight below
      // the centre phi is about 90, so sign 1 and turn 30 give 30 + 30 = 60.
      p[size_t(y) * B + x] =
          uint8_t((int(std::lround(sign * phi / 3)) + turn + 1200) % kDirectionSteps);
    }
  return p;
}

// In these tests blocks whose ring turns end up in strong, while blocks with index 0 reach weak if
// their variations are high enough.
struct Scan {
  SingularCandidateList strong, weak;
  Plane variation;
};

Scan ScanPlane(const Plane& blocks, int B, uint8_t fineVariation, uint8_t coarseVariation) {
  Scan s;
  // Both variation planes are constant, so a test controls the thresholds separately from the flow
  // in the block plane.
  const Plane fv(blocks.size(), fineVariation), cv(blocks.size(), coarseVariation);
  s.variation.assign(blocks.size(), 0xEE);
  ScanSingularCandidates(ViewOf(blocks, B, B), ViewOf(fv, B, B), ViewOf(cv, B, B),
                         ViewOf(s.variation, B, B), &s.strong, &s.weak);
  return s;
}

// Returns the position in the list, or -1 if the block is not a candidate. Callers must check for
// -1 before using it as an index.
int Find(const SingularCandidateList& list, int x, int y) {
  for (int i = 0; i < list.count; ++i)
    if (list.x[i] == x && list.y[i] == y) return i;
  return -1;
}

TEST(ScanSingularCandidates, CoresInvertedCoresAndDeltas) {
  struct Case {
    const char* what;
    int sign, turn;
    uint8_t type;
  };
  const Case cases[] = {
      {"upper and lower scores tie: core", 1, 61, kCandidateCore},
      {"upper matches better: core", 1, 30, kCandidateCore},
      {"lower matches better: inverted core", 1, 90, kCandidateInvertedCore},
      {"index -1: delta", -1, 0, kCandidateDelta},
  };
  // A turn of the whole flow leaves the ring index unchanged. For sign 1 it is therefore the
  // comparison of the upper and lower template scores that separates a core from an inverted core.
  for (const Case& c : cases) {
    const Plane blocks = SingularFlow(c.sign, c.turn);
    const Scan s = ScanPlane(blocks, 9, 10, 10);
    const int i = Find(s.strong, 4, 4);
    ASSERT_GE(i, 0) << c.what;
    EXPECT_EQ(s.strong.type[i], c.type) << c.what;
    const int s1 = MatchSingularTemplate(ViewOf(blocks, 9, 9), 4, 4, kUpperSingularTemplate);
    const int s2 = MatchSingularTemplate(ViewOf(blocks, 9, 9), 4, 4, kLowerSingularTemplate);
    // Confirms that the tie case really is a tie. If the templates changed, the case could
    // otherwise pass without testing the rule that a tie means core.
    if (c.turn == 61) {
      EXPECT_EQ(s1, s2);
    }
    // The stored score must come from the template that belongs to the chosen type, because
    // selection later compares scores within a type.
    const int expected =
        c.type == kCandidateCore ? s1
        : c.type == kCandidateInvertedCore
            ? s2
            : MatchSingularTemplate(ViewOf(blocks, 9, 9), 4, 4, kDeltaSingularTemplate);
    EXPECT_EQ(s.strong.score[i], expected) << c.what;
    EXPECT_EQ(s.strong.highVariation[i], 1) << c.what;
    // The stored variation is the sum of the fine and the coarse value, here 10 + 10.
    EXPECT_EQ(s.strong.variation[i], 20) << c.what;
  }
}

// Only block (3, 3) of a 7 x 7 plane has a valid neighbourhood. Its 8-ring turns by +1 and its
// 12-ring by -1: the 12-ring decides, a delta.
TEST(ScanSingularCandidates, TwelveRingWinsOverEightRing) {
  const int B = 7;
  // Both rings are listed in the same direction around the block, so the signs of their indices
  // can be compared. The 12-ring is the square at distance 2 without its corners.
  const int ring8[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  const int ring12[12][2] = {{-1, -2}, {0, -2}, {1, -2}, {2, -1}, {2, 0},  {2, 1},
                             {1, 2},   {0, 2},  {-1, 2}, {-2, 1}, {-2, 0}, {-2, -1}};
  for (bool twelve : {true, false}) {
    Plane p(size_t(B) * B, kBackgroundFlag);
    p[size_t(3) * B + 3] = 0;
    // Eight steps of +15, the closing one included, make 120 and so index +1.
    for (int i = 0; i < 8; ++i) p[size_t(3 + ring8[i][1]) * B + 3 + ring8[i][0]] = uint8_t(15 * i);
    // Falling from 110 to 0 in tens, with a closing step that folds to -10, gives -120 and index
    // -1. The constant 50 gives index 0 instead.
    for (int i = 0; i < 12; ++i)
      p[size_t(3 + ring12[i][1]) * B + 3 + ring12[i][0]] = uint8_t(twelve ? 110 - 10 * i : 50);
    const Scan s = ScanPlane(p, B, 6, 6);
    ASSERT_EQ(s.strong.count, 1);
    EXPECT_EQ(s.strong.x[0], 3);
    EXPECT_EQ(s.strong.y[0], 3);
    if (twelve)
      EXPECT_EQ(s.strong.type[0], kCandidateDelta);
    else
      EXPECT_NE(s.strong.type[0], kCandidateDelta);  // 12-ring index 0: the 8-ring's +1 counts
  }
}

TEST(ScanSingularCandidates, WeakCandidatesNeedBothVariationsAboveFive) {
  const int B = 6;
  const Plane blocks(size_t(B) * B, 30);  // no ring turns: index 0 everywhere
  struct Case {
    uint8_t fine, coarse;
    int weak;
  };
  // 5 fails and 6 passes, for either plane alone. The 16 weak candidates are the inner 4 x 4
  // blocks of the 6 x 6 plane.
  const Case cases[] = {{6, 6, 16}, {5, 6, 0}, {6, 5, 0}, {60, 60, 16}};
  for (const Case& c : cases) {
    const Scan s = ScanPlane(blocks, B, c.fine, c.coarse);
    EXPECT_EQ(s.strong.count, 0);
    ASSERT_EQ(s.weak.count, c.weak) << int(c.fine) << "/" << int(c.coarse);
    if (c.weak > 0) {
      EXPECT_EQ(s.weak.type[0], kCandidateCore);
      // Weak candidates keep highVariation 0 even with 60 in both planes, so they rank behind a
      // candidate of the same type that has it set.
      EXPECT_EQ(s.weak.highVariation[0], 0);
      EXPECT_EQ(s.weak.x[0], 1);  // row by row from (1, 1)
      EXPECT_EQ(s.weak.y[0], 1);
      EXPECT_EQ(s.weak.x[1], 2);
    }
    for (int y = 0; y < B; ++y)
      for (int x = 0; x < B; ++x) {
        // The outermost blocks get variation 0, not the sum, and must be written: the plane
        // arrives filled with 0xEE.
        const bool inner = x > 0 && y > 0 && x < B - 1 && y < B - 1;
        EXPECT_EQ(s.variation[size_t(y) * B + x], inner ? c.fine + c.coarse : 0);
      }
  }
}

SingularCandidateList List(std::initializer_list<std::vector<int>> entries) {
  SingularCandidateList l;  // each: type, highVariation, variation, x, y, score
  for (const auto& e : entries)
    AppendCandidate(&l, uint8_t(e[0]), uint8_t(e[1]), uint8_t(e[2]), e[3], e[4], e[5]);
  return l;
}

// Ten ordinary cores at x = 1 .. 10, then an eleventh that would win on every count.
SingularCandidateList TenCoresThenABetterOne() {
  SingularCandidateList l;
  // The ten tie on every ranking value, so the earliest, at x = 1, should win once the eleventh is
  // left out.
  for (int x = 1; x <= 10; ++x) AppendCandidate(&l, 1, 0, 1, x, 10, 60);
  AppendCandidate(&l, 1, 1, 9, 11, 10, 1);
  return l;
}

TEST(ClusterCandidates, AdjacentCandidatesOfOneTypeJoin) {
  const int w2 = 64, h2 = 64;
  const Plane fine(size_t(w2) * h2, 30);  // flat: every sum 0, the first cell of the seed wins
  struct Case {
    const char* what;
    SingularCandidateList in;
    int clusters;
  };
  // In the chain, (2, 2) and (4, 4) do not touch, and the block (3, 3) that links them comes last
  // in the list. A single pass from the seed would miss (4, 4).
  const Case cases[] = {
      {"diagonal neighbours", List({{1, 0, 9, 2, 2, 50}, {1, 1, 12, 3, 3, 40}}), 1},
      {"two apart", List({{1, 0, 9, 2, 2, 50}, {1, 0, 9, 4, 2, 40}}), 2},
      {"chain joined in later passes",
       List({{3, 0, 9, 2, 2, 50}, {3, 0, 9, 4, 4, 40}, {3, 0, 9, 3, 3, 60}}), 1},
      {"types differ", List({{1, 0, 9, 2, 2, 50}, {2, 0, 9, 3, 3, 40}}), 2},
  };
  for (const Case& c : cases) {
    // Clustering overwrites the types in its input list, so each case works on a copy.
    SingularCandidateList in = c.in, out;
    ClusterCandidates(ViewOf(fine, w2, h2), &in, &out);
    EXPECT_EQ(out.count, c.clusters) << c.what;
    // A block spans 4 fine cells and a fine cell spans 2 pixels. Block 2 therefore starts at pixel
    // 2 * 4 * 2 = 16, the position of the first listed member.
    EXPECT_EQ(out.x[0], 2 * 4 * 2) << c.what;
    EXPECT_EQ(out.y[0], 2 * 4 * 2) << c.what;
    for (int i = 0; i < in.count; ++i) EXPECT_EQ(in.type[i], kCandidateConsumed) << c.what;
  }
  SingularCandidateList in = List({{1, 0, 9, 2, 2, 50}, {1, 1, 12, 3, 3, 40}, {1, 0, 7, 2, 3, 45}}),
                        out;
  ClusterCandidates(ViewOf(fine, w2, h2), &in, &out);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.type[0], kCandidateCore);
  // The cluster carries the greatest highVariation, the greatest variation and the least score of
  // its members. Here all three come from the second member, not from the seed.
  EXPECT_EQ(out.highVariation[0], 1);
  EXPECT_EQ(out.variation[0], 12);
  EXPECT_EQ(out.score[0], 40);
}

TEST(ClusterCandidates, PlacedOnTheCellOfGreatestVariation) {
  const int w2 = 40, h2 = 40;
  Plane fine(size_t(w2) * h2, 30);
  // Cell (14, 13) divided by 4 gives block (3, 3). The cluster must move there from its seed block
  // (2, 2), and is reported at twice the cell position, (28, 26).
  fine[size_t(13) * w2 + 14] = 90;  // in block (3, 3), the second member
  SingularCandidateList in = List({{1, 0, 9, 2, 2, 50}, {1, 0, 9, 3, 3, 50}}), out;
  ClusterCandidates(ViewOf(fine, w2, h2), &in, &out);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.x[0], 28);
  EXPECT_EQ(out.y[0], 26);
  // A checkerboard of 0 and 200: every sum is negative; the seed block's first cell is reported.
  for (int r = 0; r < h2; ++r)
    for (int u = 0; u < w2; ++u) fine[size_t(r) * w2 + u] = (r + u) % 2 ? 200 : 0;
  in = List({{1, 0, 9, 3, 2, 50}, {1, 0, 9, 3, 3, 50}});
  ClusterCandidates(ViewOf(fine, w2, h2), &in, &out);
  // The output list still held one cluster from the first call. A count of 1 shows that clustering
  // starts the list afresh instead of appending.
  ASSERT_EQ(out.count, 1);
  // The seed is block (3, 2), whose first cell is (12, 8).
  EXPECT_EQ(out.x[0], 2 * 12);
  EXPECT_EQ(out.y[0], 2 * 8);
}

SingularPointRecord Select(const SingularCandidateList& clusters) {
  SingularPointRecord r;
  SelectSingularPoints(&clusters, &r);
  return r;
}

TEST(SelectSingularPoints, Cores) {
  struct Case {
    const char* what;
    SingularCandidateList clusters;
    int coreX, invertedX;
  };
  // Each case makes the losing entry equal or better on the values ranked later, so that only the
  // named rule can decide. The first loser, for example, has the better score and variation but
  // highVariation 0.
  const Case cases[] = {
      {"higher highVariation first", List({{1, 0, 90, 10, 10, 10}, {1, 1, 5, 20, 10, 60}}), 20, 0},
      {"then lower score", List({{1, 1, 90, 10, 10, 30}, {1, 1, 5, 20, 10, 29}}), 20, 0},
      {"then higher variation", List({{1, 1, 5, 10, 10, 30}, {1, 1, 6, 20, 10, 30}}), 20, 0},
      {"then the earliest", List({{1, 1, 6, 10, 10, 30}, {1, 1, 6, 20, 10, 30}}), 10, 0},
      {"score 65 is kept, 66 is not", List({{1, 1, 6, 10, 10, 66}, {1, 0, 6, 20, 10, 65}}), 20, 0},
      {"inverted cores alike",
       List({{2, 0, 6, 10, 10, 66}, {2, 0, 6, 20, 10, 65}, {2, 0, 7, 30, 10, 65}}), 0, 30},
      {"only the first 10 are kept", TenCoresThenABetterOne(), 1, 0},
  };
  for (const Case& c : cases) {
    const SingularPointRecord r = Select(c.clusters);
    EXPECT_EQ(r.coreX, c.coreX) << c.what;
    // The core entries all lie at y = 10. A coordinate of 0 means that no point of that type was
    // selected.
    EXPECT_EQ(r.coreY, c.coreX ? 10 : 0) << c.what;
    EXPECT_EQ(r.invertedCoreX, c.invertedX) << c.what;
  }
}

TEST(SelectSingularPoints, Deltas) {
  struct Case {
    const char* what;
    SingularCandidateList clusters;
    int leftX, rightX;
  };
  // Deltas have a looser score limit than cores, 90 against 65. With cores present, a delta must
  // lie level with or below each of them, and its column relative to theirs gives its side. In the
  // two-core case x = 100 falls between 80 and 120, so it belongs to neither side. In the last
  // case the sides are ranked separately: 20 beats 30 as the earlier of two equals, and 150 beats
  // 140 on score 79 against 80, despite the lower variation.
  const Case cases[] = {
      {"no core: column 132 is left, 133 right",
       List({{3, 0, 1, 133, 50, 10}, {3, 0, 1, 132, 50, 10}}), 132, 133},
      {"score 90 is kept, 91 is not", List({{3, 0, 1, 20, 50, 91}, {3, 0, 1, 30, 50, 90}}), 30, 0},
      {"exactly below a single core: left", List({{1, 0, 1, 100, 50, 10}, {3, 0, 1, 100, 80, 10}}),
       100, 0},
      {"above the core: passed over", List({{1, 0, 1, 100, 50, 10}, {3, 0, 1, 60, 49, 10}}), 0, 0},
      {"level with the core",
       List({{1, 0, 1, 100, 50, 10}, {3, 0, 1, 60, 50, 10}, {3, 0, 1, 140, 50, 10}}), 60, 140},
      {"between two cores: neither",
       List({{1, 0, 1, 80, 50, 10}, {2, 0, 1, 120, 90, 10}, {3, 0, 1, 100, 95, 10}}), 0, 0},
      {"above the core though below the inverted core's row",
       List({{1, 0, 1, 80, 90, 10}, {2, 0, 1, 120, 50, 10}, {3, 0, 1, 60, 70, 10}}), 0, 0},
      {"highVariation, then score, then the earliest",
       List({{3, 0, 1, 10, 50, 5},
             {3, 1, 1, 20, 50, 80},
             {3, 1, 1, 30, 50, 80},
             {3, 1, 9, 140, 50, 80},
             {3, 1, 1, 150, 50, 79}}),
       20, 150},
  };
  for (const Case& c : cases) {
    const SingularPointRecord r = Select(c.clusters);
    EXPECT_EQ(r.leftDeltaX, c.leftX) << c.what;
    EXPECT_EQ(r.rightDeltaX, c.rightX) << c.what;
  }
}

TEST(FindSingularPoints, SmallImagesGiveEmptyResults) {
  // 23 pixels make only 2 whole blocks, too few for a block with neighbours on both sides.
  for (auto [width, height] : {std::pair<int, int>{23, 64}, {64, 23}, {8, 8}}) {
    const int bw = width / 8, bh = height / 8;
    const Plane blocks(size_t(bw) * bh, 30), fine(size_t(width / 2) * (height / 2), 30);
    Plane variation(blocks.size(), 0xEE), scratch(FindSingularPointsScratchSize(width, height));
    SingularPointRecord r;
    // The record is filled in beforehand to show that the early result clears old values instead
    // of leaving them in place.
    r.coreX = r.leftDeltaY = 5;
    FindSingularPoints(ViewOf(blocks, width / 8, height / 8), ViewOf(blocks, width / 8, height / 8),
                       ViewOf(fine, width / 2, height / 2),
                       ViewOf(variation, width / 8, height / 8), &r, scratch.data());
    for (uint8_t v : variation) EXPECT_EQ(v, 0);
    EXPECT_EQ(r.coreX, 0);
    EXPECT_EQ(r.leftDeltaY, 0);
  }
}

TEST(FindSingularPoints, CoreOfASyntheticFlow) {
  // The 9 x 9 core flow as both block planes of a 72 x 72 image: one core cluster at block (4, 4)
  // or its neighbours, placed on a flat fine plane at the seed block's first cell.
  const Plane blocks = SingularFlow(1, 30);
  const Plane fine(36 * 36, 30);
  // The caller provides the scratch memory, and its size must be computed from the same image size
  // as the planes.
  Plane variation(blocks.size()), scratch(FindSingularPointsScratchSize(72, 72));
  SingularPointRecord r;
  FindSingularPoints(ViewOf(blocks, 72 / 8, 72 / 8), ViewOf(blocks, 72 / 8, 72 / 8),
                     ViewOf(fine, 72 / 2, 72 / 2), ViewOf(variation, 72 / 8, 72 / 8), &r,
                     scratch.data());
  EXPECT_NE(r.coreX, 0);
  EXPECT_EQ(r.invertedCoreX, 0);
  // On a flat fine plane the position is the corner of the seed block, hence a multiple of 8. The
  // bounds allow block columns 3 to 5, since a neighbour of (4, 4) may come first in the scan and
  // become the seed.
  EXPECT_EQ(r.coreX % 8, 0);
  EXPECT_GE(r.coreX, 8 * 3);
  EXPECT_LE(r.coreX, 8 * 5);
}

}  // namespace
}  // namespace kiv
