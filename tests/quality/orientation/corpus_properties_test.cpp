// Properties that every foundation stage's output must have on a real fingerprint image, and the
// whole chain on synthetic images of small and odd sizes (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>

#include "foundation_chain.h"
#include "testkit/plane_views.h"
#include "quality/score_quality.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

const FoundationChain* CorpusChain() {
  static const FoundationChain* chain = []() -> const FoundationChain* {
    const std::string dir = kivtest::CorpusDir();
    kivtest::GreyImage image;
    // An image without recorded intermediate results: a second sample of a finger.
    if (dir.empty() || !kivtest::ReadPgm(dir + "/kjanko-101_2.pgm", &image)) return nullptr;
    auto* c = new FoundationChain;
    c->Run(image.pixels.data(), image.width, image.height);
    return c;
  }();
  return chain;
}

class CorpusProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = CorpusChain();
    if (c_ == nullptr) GTEST_SKIP() << "corpus absent";
  }
  static bool IsCode(int v) { return v < 120 || v == 127; }
  const FoundationChain* c_ = nullptr;
};

TEST_F(CorpusProperties, PrefilterWhitensTheBorderOnly) {
  const FoundationChain& c = *c_;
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
  const FoundationChain& c = *c_;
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
  const FoundationChain& c = *c_;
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
  const FoundationChain& c = *c_;
  for (size_t i = 0; i < c.strength.size(); ++i) {
    const bool flagged = (c.fineFlagged[i] & 0x80) != 0;
    ASSERT_EQ(c.fineFlagged[i] & 0x7F, c.fine[i] & 0x7F);
    if (flagged) {
      ASSERT_EQ(c.strength[i], 254);
    } else {
      ASSERT_LT(c.strength[i], 220);  // an average of usable strengths
    }
  }
  // Cells closer than 3 cells to an edge never have enough cells in their window.
  for (int x = 0; x < c.size.w2; ++x) EXPECT_NE(c.fineFlagged[2 * c.size.w2 + x] & 0x80, 0);
}

TEST_F(CorpusProperties, ForegroundMask) {
  const FoundationChain& c = *c_;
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
  const FoundationChain& c = *c_;
  for (int y = 0; y < c.size.bh; ++y) {
    for (int x = 0; x < c.size.bw; ++x) {
      const size_t i = static_cast<size_t>(y) * c.size.bw + x;
      const bool ring = x == 0 || y == 0 || x == c.size.bw - 1 || y == c.size.bh - 1;
      if (ring) {
        ASSERT_EQ(c.blockFine[i], 0x80);
        ASSERT_EQ(c.blockCoarse[i], 0x80);
      }
      ASSERT_LT(c.blockFine[i] & 0x7F, 120);  // reduction never gives 127
      ASSERT_LT(c.blockCoarse[i] & 0x7F, 120);
      ASSERT_LE(c.sectors[i], 8);
      ASSERT_EQ(c.sectors[i] == 8, (c.blockCoarse[i] & 0x80) != 0);
      if (c.blockCoarse[i] & 0x80) {
        ASSERT_NE(c.blockFine[i] & 0x80, 0);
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
      const int stripe = ((x + (y * (x / 16 % 3)) / 2) / 3) % 2;
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(stripe * 120 + 60 + rng() % 40);
    }
  }
  return p;
}

// Every corpus image has the hash of each intermediate result recorded: the chain must
// reproduce all of them (slap images with many regions, small and large sizes included).
TEST(FoundationChainCorpus, ReproducesEveryRecordedHash) {
  const std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.empty() || kivtest::GoldenDir().empty()) GTEST_SKIP() << "shared data absent";
  int checked = 0;
  for (const std::string& name : names) {
    kivtest::GoldenFile golden;
    kivtest::GreyImage image;
    if (!kivtest::ReadGoldenFile(name, &golden)) continue;
    ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name + ".pgm", &image)) << name;
    FoundationChain c;
    c.Run(image.pixels.data(), image.width, image.height);
    ++checked;
    Plane average = c.contrast;
    AverageContrastAndClarity(ViewOf(c.clarity, c.size.bw, c.size.bh),
                              ViewOf(average, c.size.bw, c.size.bh));
    const std::pair<const char*, const Plane*> results[] = {
        {"work_prefiltered", &c.work},
        {"local_mean", &c.mean},
        {"local_deviation", &c.deviation},
        {"pixel_class", &c.classes},
        {"half_class", &c.halfClass},
        {"fine_direction", &c.fine},
        {"coarse_direction", &c.coarse},
        {"fine_strength", &c.fineStrength},
        {"coarse_strength", &c.coarseStrength},
        {"mean_strength", &c.meanStrength},
        {"half_direction_difference", &c.halfDifference},
        {"strength_before_smoothing", &c.strengthBefore},
        {"strength_smoothed", &c.strength},
        {"fine_direction_flagged", &c.fineFlagged},
        {"fine_direction_full", &c.fineFull},
        {"block_contrast", &c.contrast},
        {"block_clarity", &c.clarity},
        {"block_foreground", &c.blockForeground},
        {"foreground_mask", &c.mask},
        {"block_contrast_clarity_average", &average},
        {"coarse_direction_flagged", &c.coarseFlagged},
        {"block_fine_direction_reduced", &c.blockFineReduced},
        {"block_fine_direction_smoothed", &c.blockFineSmoothed},
        {"block_coarse_direction", &c.blockCoarse},
        {"block_fine_direction", &c.blockFine},
        {"block_direction_difference", &c.blockDifference},
    };
    for (const auto& r : results) {
      auto it = golden.results.find(r.first);
      ASSERT_TRUE(it != golden.results.end()) << name << " " << r.first;
      EXPECT_EQ(r.second->size(), it->second.bytes) << name << " " << r.first;
      EXPECT_EQ(kivtest::Fnv1a64(r.second->data(), r.second->size()), it->second.hash)
          << name << " " << r.first;
    }
  }
  EXPECT_EQ(checked, static_cast<int>(names.size()));
}

TEST(FoundationChainSizes, SmallAndOddSizesStayInBounds) {
  const int sizes[][2] = {{8, 8}, {9, 13}, {12, 13}, {24, 24}, {63, 65}, {64, 17}, {301, 257}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
    const Plane image = SyntheticImage(s[0], s[1], 7u * s[0] + s[1]);
    FoundationChain c;
    c.Run(image.data(), s[0], s[1]);
    // Outputs that every size must keep in range.
    for (uint8_t v : c.blockForeground) ASSERT_TRUE(v == 0 || v == 255);
    for (uint8_t v : c.sectors) ASSERT_LE(v, 8);
    for (uint8_t v : c.halfDifference) ASSERT_LE(v, 60);
  }
}

}  // namespace
}  // namespace kiv
