// Properties that every foundation stage's output must have on a real fingerprint image, seen
// through the driver's observer, and the whole estimate on synthetic images of small and odd
// sizes with every plane in an allocation of its own (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/estimate_dimensions.h"
#include "testkit/observed_estimate.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

// The foundation results of one estimate, by the names the tests below use.
struct Foundation {
  EstimateDimensions size;
  Plane work, mean, deviation, classes, halfClass, fine, coarse, fineStrength, coarseStrength;
  Plane halfDifference, strength, fineFlagged, contrast, clarity, blockForeground, mask;
  Plane blockFine, blockCoarse, blockCoarseRepaired, sectors;
};

const Foundation* CorpusFoundation() {
  static const Foundation* foundation = []() -> const Foundation* {
    const std::string dir = kivtest::CorpusDir();
    kivtest::GreyImage image;
    // An image without recorded intermediate results: a second sample of a finger.
    if (dir.empty() || !kivtest::ReadPgm(dir + "/kjanko-101_2.pgm", &image)) return nullptr;
    const kivtest::ObservedEstimate e =
        kivtest::ObserveEstimate(image.pixels.data(), image.width, image.height);
    auto* f = new Foundation;
    f->size = ComputeEstimateDimensions(image.width, image.height);
    f->work = e.Bytes("work_prefiltered");
    f->mean = e.Bytes("local_mean");
    f->deviation = e.Bytes("local_deviation");
    f->classes = e.Bytes("pixel_class");
    f->halfClass = e.Bytes("half_class");
    f->fine = e.Bytes("fine_direction");
    f->coarse = e.Bytes("coarse_direction");
    f->fineStrength = e.Bytes("fine_strength");
    f->coarseStrength = e.Bytes("coarse_strength");
    f->halfDifference = e.Bytes("half_direction_difference");
    f->strength = e.Bytes("strength_smoothed");
    f->fineFlagged = e.Bytes("fine_direction_flagged");
    f->contrast = e.Bytes("block_contrast");
    f->clarity = e.Bytes("block_clarity");
    f->blockForeground = e.Bytes("block_foreground");
    f->mask = e.Bytes("foreground_mask");
    f->blockFine = e.Bytes("block_fine_direction");
    f->blockCoarse = e.Bytes("block_coarse_direction");
    f->blockCoarseRepaired = e.Bytes("block_coarse_direction_repaired");
    f->sectors = e.Bytes("block_sector");
    return f;
  }();
  return foundation;
}

class CorpusProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = CorpusFoundation();
    if (c_ == nullptr) GTEST_SKIP() << "corpus absent";
  }
  static bool IsCode(int v) { return v < kDirectionSteps || v == kNoDirection; }
  const Foundation* c_ = nullptr;
};

TEST_F(CorpusProperties, PrefilterWhitensTheBorderOnly) {
  const Foundation& c = *c_;
  size_t interiorWhite = 0;
  for (int y = 0; y < c.size.height; ++y) {
    for (int x = 0; x < c.size.width; ++x) {
      const int v = c.work[y * c.size.width + x];
      if (x == 0 || y == 0 || x == c.size.width - 1 || y == c.size.height - 1) {
        ASSERT_EQ(v, 255) << x << "," << y;
      } else {
        interiorWhite += v == 255;
      }
    }
  }
  EXPECT_LT(interiorWhite, c.work.size() / 2);
}

TEST_F(CorpusProperties, StatisticsAndClasses) {
  const Foundation& c = *c_;
  std::set<int> classes(c.classes.begin(), c.classes.end());
  for (int v : classes) EXPECT_TRUE(v == 0 || v == 1 || v == 2) << v;
  EXPECT_EQ(classes.size(), 3u);  // a fingerprint has flat, textured and strongly textured parts
  for (size_t i = 0; i < c.classes.size(); ++i) {
    const int d = c.deviation[i];
    ASSERT_EQ(c.classes[i], d < 5 ? 2 : d <= 16 ? 1 : 0);
    ASSERT_LE(d, 255 / 2 + 1);  // a mean absolute deviation of bytes is at most half their range
  }
  for (int y = 0; y < c.size.h2; ++y) {
    for (int x = 0; x < c.size.w2; ++x) {
      ASSERT_EQ(c.halfClass[y * c.size.w2 + x], c.classes[(2 * y + 1) * c.size.width + 2 * x + 1]);
    }
  }
}

TEST_F(CorpusProperties, HalfDirections) {
  const Foundation& c = *c_;
  size_t directed = 0;
  for (size_t i = 0; i < c.fine.size(); ++i) {
    ASSERT_TRUE(IsCode(c.fine[i]) && IsCode(c.coarse[i])) << i;  // no background with T = 255
    ASSERT_LE(c.fineStrength[i], 254);
    ASSERT_LE(c.coarseStrength[i], 254);
    if (c.fine[i] == 127) {
      ASSERT_EQ(c.fineStrength[i], 254);
    }
    directed += c.fineStrength[i] < 254;
    const int d = c.halfDifference[i];
    ASSERT_TRUE(d == 0 || (d > 6 && d <= 60)) << d;
  }
  EXPECT_GT(directed, c.fine.size() / 4);
}

TEST_F(CorpusProperties, SmoothedStrengthFlagsItsDirections) {
  const Foundation& c = *c_;
  for (size_t i = 0; i < c.strength.size(); ++i) {
    const bool flagged = (c.fineFlagged[i] & kBackgroundFlag) != 0;
    ASSERT_EQ(c.fineFlagged[i] & 0x7F, c.fine[i] & 0x7F);
    if (flagged) {
      ASSERT_EQ(c.strength[i], 254);
    } else {
      ASSERT_LT(c.strength[i], 220);  // an average of usable strengths
    }
  }
  // Cells closer than 3 cells to an edge never have enough cells in their window.
  for (int x = 0; x < c.size.w2; ++x)
    EXPECT_NE(c.fineFlagged[2 * c.size.w2 + x] & kBackgroundFlag, 0);
}

TEST_F(CorpusProperties, ForegroundMask) {
  const Foundation& c = *c_;
  size_t foreground = 0;
  std::set<int> contrasts, clarities;  // the values the score formulas can give
  for (int dv = 0; dv <= 50; ++dv) contrasts.insert(dv * 255 / 50);
  for (int f = 0; f <= 100; ++f) clarities.insert(static_cast<int>(f * 2.55));
  for (size_t i = 0; i < c.clarity.size(); ++i) {
    ASSERT_EQ(clarities.count(c.clarity[i]), 1u) << int(c.clarity[i]);
    ASSERT_EQ(contrasts.count(c.contrast[i]), 1u) << int(c.contrast[i]);
    ASSERT_TRUE(c.blockForeground[i] == 0 || c.blockForeground[i] == 255);
  }
  for (int y = 0; y < c.size.height; ++y) {
    for (int x = 0; x < c.size.width; ++x) {
      const int m = c.mask[y * c.size.width + x];
      const int expected = x < 8 * c.size.bw && y < 8 * c.size.bh
                               ? c.blockForeground[(y / 8) * c.size.bw + x / 8]
                               : 0;
      ASSERT_EQ(m, expected) << x << "," << y;
      foreground += m == 255;
    }
  }
  EXPECT_GT(foreground, c.mask.size() / 10);
  EXPECT_LT(foreground, c.mask.size());
}

TEST_F(CorpusProperties, BlockDirectionsAndSectors) {
  const Foundation& c = *c_;
  for (int y = 0; y < c.size.bh; ++y) {
    for (int x = 0; x < c.size.bw; ++x) {
      const size_t i = static_cast<size_t>(y) * c.size.bw + x;
      const bool ring = x == 0 || y == 0 || x == c.size.bw - 1 || y == c.size.bh - 1;
      if (ring) {
        ASSERT_EQ(c.blockFine[i], kBackgroundFlag);
        ASSERT_EQ(c.blockCoarse[i], kBackgroundFlag);
      }
      ASSERT_LT(c.blockFine[i] & 0x7F, 120);  // reduction never gives 127
      ASSERT_LT(c.blockCoarse[i] & 0x7F, 120);
      ASSERT_LE(c.sectors[i], 8);
      // The sectors are quantized from the block directions as repaired around singular points.
      ASSERT_EQ(c.sectors[i] == 8, (c.blockCoarseRepaired[i] & kBackgroundFlag) != 0);
      if (c.blockCoarse[i] & kBackgroundFlag) {
        ASSERT_NE(c.blockFine[i] & kBackgroundFlag, 0);
      }
    }
  }
}

// Noise with some structure (stripes of varying direction), so that every branch runs.
Plane SyntheticImage(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Plane p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Stripes are 3 pixels wide. Their slant changes every 16 columns: the row shifts them by 0,
      // y / 2 or y, in turn. Pixel (20, 10) gives (20 + 5) / 3 = 8, an even stripe.
      const int stripe = ((x + (y * (x / 16 % 3)) / 2) / 3) % 2;
      // Even stripes span 60..99 and odd ones 180..219, so the noise never closes the gap between
      // them and the sum fits a byte.
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(stripe * 120 + 60 + rng() % 40);
    }
  }
  return p;
}

TEST(EstimateSizes, SmallAndOddSizesStayInBounds) {
  const int sizes[][2] = {{8, 8}, {9, 13}, {12, 13}, {24, 24}, {63, 65}, {64, 17}, {301, 257}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
    const Plane image = SyntheticImage(s[0], s[1], 7u * s[0] + s[1]);
    const kivtest::ObservedEstimate e = kivtest::ObserveEstimate(image.data(), s[0], s[1]);
    ASSERT_EQ(e.status, kOk);
    // Outputs that every size must keep in range.
    for (uint8_t v : e.Bytes("block_foreground")) ASSERT_TRUE(v == 0 || v == 255);
    for (uint8_t v : e.Bytes("block_sector")) ASSERT_LE(v, kNoSector);
    for (uint8_t v : e.Bytes("half_direction_difference")) ASSERT_LE(v, 60);
  }
}

}  // namespace
}  // namespace kiv
