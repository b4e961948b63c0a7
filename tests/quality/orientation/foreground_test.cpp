// Block scores and the block foreground cleanup: labelling, hole filling, row bridging, erosion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/orientation/bridge_row_gaps.h"
#include "quality/orientation/build_foreground_mask.h"
#include "quality/orientation/clean_block_mask.h"
#include "quality/orientation/erode_block_mask.h"
#include "quality/orientation/score_block_clarity.h"
#include "quality/orientation/score_block_contrast.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;
using Words = std::vector<long long>;

// A block plane from rows of '#' (255) and '.' (0), and back.
Plane Blocks(const std::vector<std::string>& rows) {
  Plane p;
  for (const std::string& r : rows) {
    for (char c : r) p.push_back(c == '#' ? 255 : 0);
  }
  return p;
}
std::vector<std::string> Rows(const Plane& p, int w) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < p.size(); i += w) {
    std::string r;
    for (int x = 0; x < w; ++x) r += p[i + x] == 255 ? '#' : p[i + x] == 0 ? '.' : '?';
    rows.push_back(r);
  }
  return rows;
}

TEST(ScoreBlockContrast, DeviationThresholdsAndScale) {
  // One 8 x 8 block per deviation: pixels alternate 100 - d and 100 + d (mean 100, deviation d).
  const int deviations[] = {0, 5, 6, 49, 50, 60};
  const int n = 6, w = 8 * n, h = 8;
  Plane image(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int d = deviations[x / 8];
      image[y * w + x] = static_cast<uint8_t>((x + y) % 2 ? 100 + d : 100 - d);
    }
  }
  Plane contrast(n, 99), foreground(n, 99);
  Words scratch(ScoreBlockContrastScratchSize(n, 1) / 8 + 1);
  ScoreBlockContrast(ViewOf(image, w, h), 8, ViewOf(contrast, n, 1), ViewOf(foreground, n, 1),
                     scratch.data());
  EXPECT_EQ(contrast, (Plane{0, 25, 30, 249, 255, 255}));
  EXPECT_EQ(foreground, (Plane{0, 0, 255, 255, 255, 255}));
}

TEST(ScoreBlockContrast, LastBlocksCollectTheRemainderButDivideBy64) {
  // 20 x 20 uniform 200, 2 x 2 blocks: block (1, 0) holds 12 x 8 pixels, so its "mean" is
  // 96 x 200 / 64 = 300 and its deviation 96 x 100 / 64 = 150; block (1, 1) holds 12 x 12.
  Plane image(20 * 20, 200);
  Plane contrast(4), foreground(4);
  Words scratch(ScoreBlockContrastScratchSize(2, 2) / 8 + 1);
  ScoreBlockContrast(ViewOf(image, 20, 20), 8, ViewOf(contrast, 2, 2), ViewOf(foreground, 2, 2),
                     scratch.data());
  EXPECT_EQ(contrast, (Plane{0, 255, 255, 255}));
  EXPECT_EQ(foreground, (Plane{0, 255, 255, 255}));
}

TEST(ScoreBlockContrast, MatchesItsDefinition) {
  // Random images, on every vector level; the block columns come in pairs and singles, the last
  // block column and row collect the remainder (a last column of 8 to 16 pixels, in rows
  // narrower and wider than 16), and a block size other than 8 takes the general path.
  // Bright: a last block row of 9 pixel rows or a last column of 15 then has a "mean" above 255
  // (9 x 8 pixels over 64) with a deviation below the cap.
  struct Case {
    int w, h, s;
    bool bright;
  };
  const Case cases[] = {{64, 16, 8, false},  {72, 24, 8, false}, {83, 29, 8, false},
                        {388, 17, 8, false}, {30, 21, 4, false}, {17, 9, 8, false},
                        {12, 9, 8, false},   {31, 17, 8, false}, {24, 17, 8, true},
                        {40, 9, 8, true},    {31, 8, 8, true},   {15, 23, 8, true}};
  std::mt19937 rng(31);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << " x " << c.h << ", s " << c.s << (c.bright ? ", bright" : ""));
    const int bw = c.w / c.s, bh = c.h / c.s;
    Plane image(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < image.size(); ++i) {
      // Blocks of low and of high contrast around the candidate threshold.
      const int spread = (i / c.s) % 3 == 0 ? 13 : 256;
      image[i] =
          static_cast<uint8_t>(100 + static_cast<int>(rng() % spread) - (spread == 256 ? 100 : 0));
      if (c.bright) image[i] = static_cast<uint8_t>(235 + rng() % 21);
    }
    Plane expectedContrast(static_cast<size_t>(bw) * bh),
        expectedForeground(expectedContrast.size());
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        long long sum = 0;
        std::vector<int> pixels;
        for (int y = 0; y < c.h; ++y) {
          for (int x = 0; x < c.w; ++x) {
            if (std::min(x / c.s, bw - 1) == bx && std::min(y / c.s, bh - 1) == by) {
              pixels.push_back(image[y * c.w + x]);
              sum += image[y * c.w + x];
            }
          }
        }
        const long long mean = sum / (c.s * c.s);
        long long deviation = 0;
        for (int p : pixels) deviation += std::llabs(mean - p);
        const long long dv = std::min(deviation / (c.s * c.s), 50LL);
        expectedContrast[by * bw + bx] = static_cast<uint8_t>(dv * 255 / 50);
        expectedForeground[by * bw + bx] = dv > 5 ? 255 : 0;
      }
    }
    for (VectorLevel level : UsableVectorLevels()) {
      const ScopedVectorLevel scope(level);
      Plane contrast(expectedContrast.size(), 99), foreground(expectedContrast.size(), 99);
      Words scratch(ScoreBlockContrastScratchSize(bw, bh) / 8 + 1);
      ScoreBlockContrast(ViewOf(image, c.w, c.h), c.s, ViewOf(contrast, bw, bh),
                         ViewOf(foreground, bw, bh), scratch.data());
      EXPECT_EQ(contrast, expectedContrast) << VectorLevelName(level);
      EXPECT_EQ(foreground, expectedForeground) << VectorLevelName(level);
    }
  }
}

TEST(ScoreBlockClarity, ScoreAndCandidateThreshold) {
  struct Case {
    uint8_t strength;
    uint8_t clarity;
    bool staysCandidate;
  };
  // f = (255 - strength) x 100 / 220: 233 -> 10 (cleared), 230 -> 11 (kept), 211 -> 20 -> 51,
  // 0 -> 115, capped at 100 -> trunc(100 x 2.55) = 254.
  const Case cases[] = {
      {233, 25, false}, {230, 28, true}, {211, 51, true}, {0, 254, true}, {255, 0, false}};
  for (const Case& c : cases) {
    const Plane meanStrength(4 * 4, c.strength);
    uint8_t clarity = 99, candidate = 255, background = 0;
    ScoreBlockClarity(ViewOf(meanStrength, 4, 4), 8, PlaneView{&clarity, 1, 1},
                      PlaneView{&candidate, 1, 1});
    EXPECT_EQ(clarity, c.clarity) << int(c.strength);
    EXPECT_EQ(candidate, c.staysCandidate ? 255 : 0) << int(c.strength);
    ScoreBlockClarity(ViewOf(meanStrength, 4, 4), 8, PlaneView{&clarity, 1, 1},
                      PlaneView{&background, 1, 1});
    EXPECT_EQ(background, 0);
  }
  // The block mean is over its 16 cells, truncated: fifteen 230 and one 245 -> 230.
  Plane cells(16, 230);
  cells[5] = 245;
  uint8_t clarity = 0, candidate = 255;
  ScoreBlockClarity(ViewOf(cells, 4, 4), 8, PlaneView{&clarity, 1, 1}, PlaneView{&candidate, 1, 1});
  EXPECT_EQ(clarity, 28);
}

TEST(CleanBlockMask, KeepsLabelsWithEnoughCells) {
  // A 32 x 37 grid keeps a label only with at least 2 x 37 = 74 cells.
  for (int cells : {73, 74}) {
    Plane plane(32 * 37, 0);
    for (int i = 0; i < cells; ++i) plane[(3 + i / 32) * 32 + i % 32] = 255;
    const Plane region = plane;
    CleanBlockMask(ViewOf(plane, 32, 37));
    EXPECT_EQ(plane, cells == 74 ? region : Plane(32 * 37, 0)) << cells;
  }
}

TEST(CleanBlockMask, LabelsSaturateAt255) {
  // 32 x 32 isolated cells on a 64 x 64 grid: the first 254 regions keep labels of their own
  // (one cell each, removed); every later one takes label 255, whose 770 cells pass 128.
  Plane plane(64 * 64, 0);
  for (int y = 0; y < 64; y += 2) {
    for (int x = 0; x < 64; x += 2) plane[y * 64 + x] = 255;
  }
  CleanBlockMask(ViewOf(plane, 64, 64));
  int region = 0;
  for (int y = 0; y < 64; y += 2) {
    for (int x = 0; x < 64; x += 2) {
      ++region;
      ASSERT_EQ(plane[y * 64 + x], region < 255 ? 0 : 255) << x << "," << y;
      ASSERT_EQ(plane[y * 64 + x + 1], 0);
    }
  }
}

TEST(CleanBlockMask, FillsHolesCountingEarlierFills) {
  // 12 x 10 grid (threshold 24). The hole at (3, 2) sees 17 foreground cells of its 5 x 5
  // neighbourhood only after (2, 2) was filled in the same pass; cells on the two-cell margin
  // are never filled.
  const Plane plane = Blocks({
      "############",
      "############",
      "#..#########",
      "#.##########",
      "############",
      "############",
      "########.###",
      "############",
      "############",
      "...........#",
  });
  Plane cleaned = plane;
  CleanBlockMask(ViewOf(cleaned, 12, 10));
  EXPECT_EQ(Rows(cleaned, 12), (std::vector<std::string>{
                                   "############",
                                   "############",
                                   "#.##########",  // (1, 2) lies on the margin
                                   "#.##########",
                                   "############",
                                   "############",
                                   "############",
                                   "############",
                                   "############",
                                   "...........#",
                               }));
}

TEST(CleanBlockMask, FillsHolesAsTheirNeighbourhoodsCountOnWidePlanes) {
  // One region (every third row and column foreground, from row and column 0) with random holes
  // between its lines: every cell keeps its label, and the holes are filled by the 5 x 5 count,
  // earlier fills of the same row and of rows above included, across planes wider than a few
  // hundred cells and narrow ones.
  std::mt19937 random(27);
  for (int bw : {5, 6, 7, 40, 259, 600}) {
    const int bh = 23;
    for (int density : {45, 70, 85}) {
      Plane plane(size_t(bw) * bh, 255);
      for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
          if (x % 3 != 0 && y % 3 != 0 && int(random() % 100) < density) {
            plane[size_t(y) * bw + x] = 0;
          }
        }
      }
      Plane expected = plane;
      for (int y = 2; y <= bh - 3; ++y) {
        for (int x = 2; x <= bw - 3; ++x) {
          if (expected[size_t(y) * bw + x] != 0) continue;
          int filled = 0;
          for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx)
              filled += expected[size_t(y + dy) * bw + x + dx] == 255;
          }
          if (filled > 16) expected[size_t(y) * bw + x] = 255;
        }
      }
      CleanBlockMask(ViewOf(plane, bw, bh));
      ASSERT_EQ(plane, expected) << bw << " x " << bh << ", " << density << " % holes";
    }
  }
}

TEST(BridgeRowGaps, BridgesGapsBetweenLongRuns) {
  // 40 x 40 blocks: margin m = 6, so runs of m + 2 = 8 cells are needed on both sides.
  struct Case {
    std::string row, bridged;
  };
  const Case cases[] = {
      // one-cell gap between runs of 8
      {"..........########.########..............", "..........#################.............."},
      // the left run has only 7 cells
      {"...........#######.########..............", "...........#######.########.............."},
      // the right run has only 7 cells: the row is given up
      {"..........########.#######...............", "..........########.#######..............."},
      // a wide gap is filled up to the next foreground cell; the right run may start later
      {"..........########....#.########.........", "..........#############.########........."},
      // after a fill the run counter restarts at the first foreground cell: the 6-cell run after
      // the filled gap counts 6, not 15, and the second gap stays
      {"..........########.######.########......", "..........###############.########......"},
      // a right run starting right after the gap counts (scan from x + 2 sees its second cell)
      {"..........########.########.......######.", "..........#################.......######."},
  };
  for (const Case& c : cases) {
    std::string row = c.row.substr(0, 40);
    Plane plane(40 * 40, 0);
    for (int x = 0; x < 40; ++x) plane[10 * 40 + x] = row[x] == '#' ? 255 : 0;
    BridgeRowGaps(ViewOf(plane, 40, 40));
    std::string out;
    for (int x = 0; x < 40; ++x) out += plane[10 * 40 + x] == 255 ? '#' : '.';
    EXPECT_EQ(out, c.bridged.substr(0, 40)) << row;
  }
}

TEST(BridgeRowGaps, CountsRunsFromTheMarginOn) {
  // 20 x 20 blocks: m = 3; visited columns 3 .. 16. Runs of 5 = m + 2 cells around a gap.
  struct Case {
    const char* row;
    bool bridged;
  };
  const Case cases[] = {
      // the left run starts at column 0: at column 4 its counter is only 2 (it starts at
      // column 3, counting the cell left of it)
      {"#####.#####.........", false},
      // the same run starting at the margin counts fully
      {"...#####.#####......", true},
      // near the right edge: column 14 is still visited, the right run reaches column 19
      {".........#####.#####", true},
  };
  for (const Case& c : cases) {
    const std::string row = c.row;
    const int gap = static_cast<int>(row.find("#.#")) + 1;
    Plane plane(20 * 20, 0);
    for (int x = 0; x < 20; ++x) plane[x] = row[x] == '#' ? 255 : 0;
    BridgeRowGaps(ViewOf(plane, 20, 20));
    EXPECT_EQ(plane[gap], c.bridged ? 255 : 0) << row;
  }
}

TEST(ErodeBlockMask, ReadsThePlaneAsBeforeAndKeepsTheRing) {
  const Plane plane = Blocks({
      "########",
      "#.......",
      "#.###...",
      "#.###.#.",
      "#.###.#.",
      "......#.",
      "........",
  });
  Plane eroded = plane;
  Plane scratch(ErodeBlockMaskScratchSize(8, 7));
  ErodeBlockMask(ViewOf(eroded, 8, 7), scratch.data());
  EXPECT_EQ(Rows(eroded, 8), (std::vector<std::string>{
                                 "########",
                                 "#.......",
                                 "#.......",
                                 "#..#....",  // the 3 x 3 square keeps its centre
                                 "#.......",
                                 "........",  // the one-cell-wide line is gone
                                 "........",
                             }));
}

TEST(BuildForegroundMask, UniformImageHasNoForeground) {
  const int w = 64, h = 48, w2 = 32, h2 = 24, bw = 8, bh = 6;
  const Plane work(w * h, 128);
  const Plane meanStrength(w2 * h2, 254);
  const Plane fineFull(
      w * h, kNoDirection | kBackgroundFlag);  // a uniform image's flagged fine directions
  Plane contrast(bw * bh), clarity(bw * bh), blocks(bw * bh), mask(w * h, 99);
  Words scratch(BuildForegroundMaskScratchSize(w, h, bw, bh) / 8 + 1);
  BuildForegroundMask(ViewOf(work, w, h), ViewOf(meanStrength, w2, h2), ViewOf(fineFull, w, h),
                      ViewOf(contrast, bw, bh), ViewOf(clarity, bw, bh), ViewOf(blocks, bw, bh),
                      ViewOf(mask, w, h), scratch.data());
  EXPECT_EQ(contrast, Plane(bw * bh, 0));
  EXPECT_EQ(blocks, Plane(bw * bh, 0));
  EXPECT_EQ(mask, Plane(w * h, 0));
}

TEST(BuildForegroundMask, FineDirectionZeroMakesCandidatesAndTheMaskFollowsTheBlocks) {
  // A flat image whose enlarged fine direction is 0 over pixels 8..55: blocks 1..6 become
  // candidates through the direction alone, survive the cleanup (36 cells, at least 2 x 9) and
  // lose their outer ring to the erosion.
  const int w = 72, h = 72, w2 = 36, h2 = 36, bw = 9, bh = 9;
  const Plane work(w * h, 128);
  const Plane meanStrength(w2 * h2, 254);
  Plane fineFull(w * h, kBackgroundFlag | kNoDirection);
  for (int y = 8; y < 56; ++y) {
    for (int x = 8; x < 56; ++x) fineFull[y * w + x] = 0;
  }
  Plane contrast(bw * bh), clarity(bw * bh), blocks(bw * bh), mask(w * h);
  Words scratch(BuildForegroundMaskScratchSize(w, h, bw, bh) / 8 + 1);
  BuildForegroundMask(ViewOf(work, w, h), ViewOf(meanStrength, w2, h2), ViewOf(fineFull, w, h),
                      ViewOf(contrast, bw, bh), ViewOf(clarity, bw, bh), ViewOf(blocks, bw, bh),
                      ViewOf(mask, w, h), scratch.data());
  EXPECT_EQ(Rows(blocks, bw), (std::vector<std::string>{
                                  ".........",
                                  ".........",
                                  "..####...",
                                  "..####...",
                                  "..####...",
                                  "..####...",
                                  ".........",
                                  ".........",
                                  ".........",
                              }));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(mask[y * w + x], blocks[(y / 8) * bw + x / 8]);
  }
}

}  // namespace
}  // namespace kiv
