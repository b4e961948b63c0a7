// Scale changes between planes and the pre-filter.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quality/orientation/downsample_plane.h"
#include "quality/orientation/prefilter_image.h"
#include "quality/orientation/upsample_plane.h"
#include "testkit/plane_views.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// Every cell holds a distinct value derived from its position (modulo 256).
Plane Numbered(int w, int h) {
  Plane p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

TEST(DownsamplePlane, EachCellTakesTheLastSourceCellMappedToIt) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Exact ratios (powers of two, alike and different along the two axes, one of 3 beside one of
  // 2, the same size), a column ratio of 0.12 (100 -> 12) and the odd sizes of half and block
  // scale. Rows wider than the 512 columns handled at once, with a destination column shared by
  // the last column of one such chunk and the first of the next.
  const Case cases[] = {{16, 16, 2, 2},       {24, 12, 12, 3},    {12, 6, 4, 3},
                        {8, 3, 1, 3},         {9, 9, 9, 9},       {100, 3, 12, 3},
                        {245, 372, 122, 186}, {245, 372, 30, 46}, {1600, 4, 800, 2},
                        {1030, 3, 1029, 3},   {1100, 2, 137, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const Plane src = Numbered(c.sw, c.sh);
    Plane dst(static_cast<size_t>(c.dw) * c.dh, 99);
    EXPECT_EQ(DownsamplePlane(ViewOf(src, c.sw, c.sh), ViewOf(dst, c.dw, c.dh)), 1);
    const double rx = static_cast<double>(c.dw) / c.sw, ry = static_cast<double>(c.dh) / c.sh;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        int lastI = -1, lastJ = -1;
        for (int i = 0; i < c.sh; ++i) {
          if (static_cast<int>(i * ry) == y) lastI = i;
        }
        for (int j = 0; j < c.sw; ++j) {
          if (static_cast<int>(j * rx) == x) lastJ = j;
        }
        const int expected = lastI < 0 || lastJ < 0 ? 0 : src[lastI * c.sw + lastJ];
        ASSERT_EQ(dst[y * c.dw + x], expected) << x << "," << y;
      }
    }
  }
}

TEST(DownsamplePlane, TellingCases) {
  const Plane src = Numbered(16, 16);
  Plane dst(4, 99);
  DownsamplePlane(ViewOf(src, 16, 16), ViewOf(dst, 2, 2));
  EXPECT_EQ(dst, (Plane{src[7 * 16 + 7], src[7 * 16 + 15], src[15 * 16 + 7], src[15 * 16 + 15]}));

  Plane row(100);
  for (int j = 0; j < 100; ++j) row[j] = static_cast<uint8_t>(j);
  Plane reduced(12, 99);
  DownsamplePlane(ViewOf(row, 100, 1), ViewOf(reduced, 12, 1));
  EXPECT_EQ(reduced[11], 99);  // columns 92..99 map to column 11; 99 is written last
  EXPECT_EQ(reduced[10], 91);

  // Enlarging through the scatter leaves unreached cells at 0.
  Plane two = {5, 6};
  Plane four(4, 99);
  DownsamplePlane(ViewOf(two, 2, 1), ViewOf(four, 4, 1));
  EXPECT_EQ(four, (Plane{5, 0, 6, 0}));
}

TEST(UpsamplePlane, ReplicatesAndLeavesTheUncoveredRemainderAtZero) {
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{12, 37, 100, 300}, {50, 3, 101, 3}, {122, 186, 245, 372}, {7, 7, 63, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const Plane src = Numbered(c.sw, c.sh);
    Plane dst(static_cast<size_t>(c.dw) * c.dh, 99);
    EXPECT_EQ(UpsamplePlane(ViewOf(src, c.sw, c.sh), ViewOf(dst, c.dw, c.dh)), 1);
    const int bx = c.dw / c.sw, by = c.dh / c.sh;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        const bool covered = x < c.sw * bx && y < c.sh * by;
        ASSERT_EQ(dst[y * c.dw + x], covered ? src[(y / by) * c.sw + x / bx] : 0) << x << "," << y;
      }
    }
  }
  // 12 x 37 blocks in a 100 x 300 image: columns 96..99 and rows 296..299 are background.
  Plane blocks(12 * 37, 255), image(100 * 300, 99);
  UpsamplePlane(ViewOf(blocks, 12, 37), ViewOf(image, 100, 300));
  EXPECT_EQ(image[295 * 100 + 95], 255);
  EXPECT_EQ(image[295 * 100 + 96], 0);
  EXPECT_EQ(image[296 * 100 + 95], 0);
}

TEST(PrefilterImage, SmoothsFromTheUnfilteredValuesAndWhitensTheBorder) {
  // An impulse: its neighbours must see the original centre, and the centre the original
  // neighbours, whatever order the pixels are written in.
  Plane image(5 * 5, 0);
  image[2 * 5 + 2] = 60;
  image[2 * 5 + 3] = 30;
  Plane scratch(PrefilterImageScratchSize(5, 5));
  EXPECT_EQ(PrefilterImage(ViewOf(image, 5, 5), scratch.data()), 0);
  const Plane expected = {
      255, 255, 255, 255, 255,  //
      255, 0,   10,  5,   255,  //
      255, 10,  25,  20,  255,  // (0 + 0 + 120 + 30 + 0) / 6 = 25; (60 + 60) / 6 = 20
      255, 0,   10,  5,   255,  //
      255, 255, 255, 255, 255,
  };
  EXPECT_EQ(image, expected);
}

TEST(PrefilterImage, MatchesItsDefinitionOnEveryLevel) {
  // Random images with extreme values; the widths leave every kind of last columns beside the
  // vector kernel's 32 pixels a step.
  std::mt19937 rng(32);
  for (int width : {3, 33, 34, 35, 66, 97, 130}) {
    const int height = 5;
    Plane image(size_t(width) * height);
    for (uint8_t& p : image) p = uint8_t(rng() % 3 == 0 ? 255 * (rng() % 2) : rng() % 256);
    Plane expected(image.size(), 255);
    for (int y = 1; y < height - 1; ++y) {
      for (int x = 1; x < width - 1; ++x) {
        auto at = [&](int u, int v) { return int(image[size_t(v) * width + u]); };
        expected[size_t(y) * width + x] =
            uint8_t((at(x, y - 1) + at(x - 1, y) + 2 * at(x, y) + at(x + 1, y) + at(x, y + 1)) / 6);
      }
    }
    for (VectorLevel level : UsableVectorLevels()) {
      const ScopedVectorLevel scope(level);
      Plane filtered = image, scratch(PrefilterImageScratchSize(width, height));
      PrefilterImage(ViewOf(filtered, width, height), scratch.data());
      EXPECT_EQ(filtered, expected) << width << " wide, " << VectorLevelName(level);
    }
  }
}

TEST(PrefilterImage, UniformAndNarrowImages) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{1, 1}, {2, 9}, {9, 2}, {3, 3}, {24, 24}, {301, 257}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    Plane image(static_cast<size_t>(c.w) * c.h, 77);
    Plane scratch(PrefilterImageScratchSize(c.w, c.h));
    PrefilterImage(ViewOf(image, c.w, c.h), scratch.data());
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const bool border = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
        ASSERT_EQ(image[y * c.w + x], border ? 255 : 77) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace kiv
