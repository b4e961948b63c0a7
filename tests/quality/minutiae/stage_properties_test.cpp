// Properties of the four stages run in a row on skeletons of real prints, and memory safety on
// random two-level images of many sizes (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "quality/minutiae/bridge_ridge_gaps.h"
#include "quality/minutiae/clean_bifurcations.h"
#include "quality/minutiae/extract_minutiae.h"
#include "quality/minutiae/repair_skeleton.h"
#include "quality/minutiae/score_minutiae_layout.h"
#include "quality/minutiae/skeleton_labels.h"
#include "quality/minutiae/thin_ridges.h"
#include "testkit/plane_views.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

bool IsLabel(uint8_t v) { return v == 0 || v == 1 || v == 3 || v == 5 || v == 9; }

// A rough two-level ridge image of a print: a pixel is ridge (0) when darker than the mean of
// its 17 x 17 surroundings, with the 8-pixel frame left at 200.
std::vector<uint8_t> RoughRidges(const kivtest::GreyImage& image) {
  const int w = image.width, h = image.height;
  std::vector<long> integral(static_cast<size_t>(w + 1) * (h + 1), 0);
  for (int y = 0; y < h; ++y) {
    long row = 0;
    for (int x = 0; x < w; ++x) {
      row += image.pixels[static_cast<size_t>(y) * w + x];
      integral[static_cast<size_t>(y + 1) * (w + 1) + x + 1] =
          integral[static_cast<size_t>(y) * (w + 1) + x + 1] + row;
    }
  }
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 200);
  for (int y = 8; y < h - 8; ++y) {
    for (int x = 8; x < w - 8; ++x) {
      const int x0 = std::max(0, x - 8), x1 = std::min(w, x + 9), y0 = std::max(0, y - 8),
                y1 = std::min(h, y + 9);
      const long sum = integral[static_cast<size_t>(y1) * (w + 1) + x1] -
                       integral[static_cast<size_t>(y0) * (w + 1) + x1] -
                       integral[static_cast<size_t>(y1) * (w + 1) + x0] +
                       integral[static_cast<size_t>(y0) * (w + 1) + x0];
      const long n = static_cast<long>(x1 - x0) * (y1 - y0);
      if (static_cast<long>(image.pixels[static_cast<size_t>(y) * w + x]) * n < sum)
        out[static_cast<size_t>(y) * w + x] = 0;
    }
  }
  return out;
}

TEST(MinutiaeStages, PropertiesOnRealPrints) {
  const std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& name : names) {
    kivtest::GreyImage image;
    ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name + ".pgm", &image)) << name;
    const int w = image.width, h = image.height, bw = w / 8, bh = h / 8;
    const std::vector<uint8_t> ridges = RoughRidges(image);
    std::vector<uint8_t> work = ridges;

    ThinRidges(ViewOf(work, w, h));
    long skeleton = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        ASSERT_LE(work[i], 1) << name;
        if (work[i] == 0) continue;
        ++skeleton;
        ASSERT_EQ(ridges[i], 0) << name << ": skeleton pixel outside the ridges at " << x << ","
                                << y;
      }
    }
    ASSERT_GT(skeleton, 1000) << name;

    std::vector<uint8_t> scratch(RepairSkeletonScratchSize(bw, bh));
    RepairSkeleton(ViewOf(work, w, h), scratch.data());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t v = work[static_cast<size_t>(y) * w + x];
        ASSERT_TRUE(IsLabel(v)) << name << " " << int(v);
        if (x < 8 || y < 8 || x >= w - 8 || y >= h - 8) {
          ASSERT_EQ(v, 0) << name << ": frame pixel set";
        }
      }
    }

    // Sectors from a simple rule so that both kinds of block occur: no direction in every
    // fifth block, otherwise sector (bx + by) mod 8.
    std::vector<uint8_t> sectors(static_cast<size_t>(bw) * bh);
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx)
        sectors[static_cast<size_t>(by) * bw + bx] = (bx * 7 + by) % 5 == 0 ? 8 : (bx + by) % 8;
    }
    std::vector<uint8_t> coarse(static_cast<size_t>(w / 2) * (h / 2));
    for (size_t i = 0; i < coarse.size(); ++i) coarse[i] = static_cast<uint8_t>((i * 131) % 256);
    std::vector<uint8_t> templ(kMinutiaeTemplateSize, 0);
    const std::vector<uint8_t> repaired = work;
    ExtractMinutiae(ViewOf(sectors, bw, bh), ViewOf(coarse, w / 2, h / 2),
                    kMinutiaeTemplateCapacity, ViewOf(work, w, h), templ.data());
    ASSERT_EQ(work, repaired) << name << ": the skeleton is left as received";

    std::vector<int> xs(kMinutiaePositionListSize), ys(kMinutiaePositionListSize);
    int count = 0;
    const int score = ScoreMinutiaeLayout(templ.data(), xs.data(), ys.data(), &count);
    EXPECT_EQ(count, templ[13]) << name;
    EXPECT_LE(count, kMinutiaeTemplateCapacity) << name;
    EXPECT_GT(count, 0) << name;
    EXPECT_GE(score, 0);
    EXPECT_LE(score, 100);
    // Magnitudes of 255 and more are stored as 255 (images wider or taller than about 512
    // pixels), so only records below that limit decode to their own pixel.
    auto exact = [&](int i) { return templ[33 + 4 * i] < 255 && templ[34 + 4 * i] < 255; };
    for (int i = 0; i < count; ++i) {
      const uint8_t* r = &templ[32 + 4 * i];
      const int x = xs[i], y = ys[i];
      EXPECT_EQ(r[3] & 0x3F, 0) << name;
      if (i > 0) {
        EXPECT_GE(xs[i - 1], x) << name << ": records run from the largest x down";
      }
      if (!exact(i)) continue;
      ASSERT_TRUE(x >= 9 && x < w - 9 && y >= 9 && y < h - 9) << name << " minutia " << i;
      EXPECT_EQ(work[static_cast<size_t>(y) * w + x],
                (r[0] & 1) ? kSkeletonEnding : kSkeletonBifurcation)
          << name;
      EXPECT_LT(sectors[static_cast<size_t>(y / 8) * bw + x / 8], 8) << name;
      for (int j = 0; j < i; ++j) {
        if (exact(j)) {
          EXPECT_FALSE(std::abs(xs[j] - x) < 5 && std::abs(ys[j] - y) < 5)
              << name << ": crowded minutiae " << j << ", " << i;
        }
      }
    }
  }
}

// Every stage on random images of many sizes, small and odd ones included: no access outside
// the planes (checked by the sanitizers) and well-formed results.
TEST(MinutiaeStages, RandomTwoLevelImagesOfManySizes) {
  std::mt19937 random(12345);
  std::vector<std::pair<int, int>> sizes;
  for (int w = 1; w <= 30; ++w) {
    for (int h = 1; h <= 30; h += (w % 3) + 1) sizes.push_back({w, h});
  }
  for (auto s : {std::make_pair(37, 53),
                 {64, 65},
                 {101, 99},
                 {130, 17},
                 {17, 130},
                 {245, 96},
                 {8, 200},
                 {200, 9}}) {
    sizes.push_back(s);
  }
  for (auto [w, h] : sizes) {
    const int bw = w / 8, bh = h / 8;
    const size_t n = static_cast<size_t>(w) * h;
    for (int density : {30, 55, 80}) {
      std::vector<uint8_t> work(n);
      for (uint8_t& v : work) v = static_cast<int>(random() % 100) < density ? 0 : 200;
      ThinRidges(ViewOf(work, w, h));
      for (uint8_t v : work) ASSERT_LE(v, 1);
      std::vector<uint8_t> scratch(RepairSkeletonScratchSize(bw, bh));
      RepairSkeleton(ViewOf(work, w, h), scratch.empty() ? nullptr : scratch.data());
      for (uint8_t v : work) ASSERT_TRUE(IsLabel(v)) << w << "x" << h;
      std::vector<uint8_t> sectors(static_cast<size_t>(bw) * bh + 1),
          coarse(static_cast<size_t>(w / 2) * (h / 2) + 1);
      for (uint8_t& v : sectors) v = random() % 9;
      for (uint8_t& v : coarse) v = random() % 256;
      std::vector<uint8_t> templ(kMinutiaeTemplateSize, 0);
      ExtractMinutiae(ViewOf(sectors, bw, bh), ViewOf(coarse, w / 2, h / 2),
                      kMinutiaeTemplateCapacity, ViewOf(work, w, h), templ.data());
      ASSERT_LE(templ[13], kMinutiaeTemplateCapacity);
      std::vector<int> xs(kMinutiaePositionListSize), ys(kMinutiaePositionListSize);
      int count = 0;
      const int score = ScoreMinutiaeLayout(templ.data(), xs.data(), ys.data(), &count);
      ASSERT_TRUE(score >= 0 && score <= 100);
    }
  }
}

// The repair steps and the extraction on random labels everywhere, the frame included (which
// the driver never produces): windows near the edges stay inside the plane.
TEST(MinutiaeStages, RandomLabelsAndWindowsNearTheEdges) {
  std::mt19937 random(777);
  static const uint8_t kLabels[] = {0, 0, 0, 1, 1, 3, 5, 9};
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + random() % 48, h = 1 + random() % 48, bw = w / 8, bh = h / 8;
    std::vector<uint8_t> image(static_cast<size_t>(w) * h);
    for (uint8_t& v : image) v = kLabels[random() % 8];
    const int x0 = static_cast<int>(random() % (w + 20)) - 10,
              y0 = static_cast<int>(random() % (h + 20)) - 10;
    const int x1 = x0 + static_cast<int>(random() % 12), y1 = y0 + static_cast<int>(random() % 12);
    switch (round % 5) {
      case 0:
        PruneSpurs(x0, y0, x1, y1, 14, 6, ViewOf(image, w, h));
        break;
      case 1:
        BridgeRidgeGaps(x0, y0, x1, y1, ViewOf(image, w, h));
        break;
      case 2:
        CleanBifurcations(x0, y0, x1, y1, ViewOf(image, w, h));
        break;
      case 3:
        LabelSkeleton(x0, y0, x1, y1, ViewOf(image, w, h));
        break;
      default:
        RemoveSkeletonCorners(x0, y0, x1, y1, ViewOf(image, w, h));
        break;
    }
    std::vector<uint8_t> sectors(static_cast<size_t>(bw) * bh + 1, 0),
        coarse(static_cast<size_t>(w / 2) * (h / 2) + 1, 0);
    std::vector<uint8_t> templ(kMinutiaeTemplateSize, 0);
    ExtractMinutiae(ViewOf(sectors, bw, bh), ViewOf(coarse, w / 2, h / 2),
                    kMinutiaeTemplateCapacity, ViewOf(image, w, h), templ.data());
    for (int y = 1; y + 1 < h; ++y) {
      for (int x = 1; x + 1 < w; ++x) MinutiaDirection(x, y, ViewOf(image, w, h));
    }
  }
}

TEST(MinutiaeStages, RandomTemplatesDecodeSafely) {
  std::mt19937 random(99);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> templ(kMinutiaeTemplateSize);
    for (uint8_t& v : templ) v = random() % 256;
    std::vector<int> xs(kMinutiaePositionListSize), ys(kMinutiaePositionListSize);
    int count = 0;
    const int score = ScoreMinutiaeLayout(templ.data(), xs.data(), ys.data(), &count);
    ASSERT_TRUE(score >= 0 && score <= 100);
    ASSERT_LE(count, kTemplateMaxRecords);
  }
}

}  // namespace
}  // namespace kiv
