// The estimator's entry on images without foreground, at and around its minimum size, at odd
// sizes, when its planes cannot be allocated, and with bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "quality/estimate_image_quality.h"
#include "support/allocation.h"
#include "testkit/allocation_failures.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

struct Result {
  int code;
  int quality;
  QualityDetails d;
};

Result Estimate(int w, int h, const uint8_t* pixels) {
  Result r{};
  r.quality = -100;
  r.code = EstimateImageQuality(w, h, pixels, &r.quality, &r.d);
  return r;
}

std::vector<uint8_t> Noise(int w, int h, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> v(size_t(w) * h);
  for (auto& p : v) p = uint8_t(random() & 0xFF);
  return v;
}

TEST(EstimateImageQuality, UniformImagesHaveNoForeground) {
  for (uint8_t grey : {uint8_t{0}, uint8_t{128}, uint8_t{200}, uint8_t{255}}) {
    for (auto size : {std::pair<int, int>{64, 64}, {388, 374}, {101, 77}}) {
      SCOPED_TRACE(std::to_string(grey) + " at " + std::to_string(size.first) + "x" +
                   std::to_string(size.second));
      std::vector<uint8_t> pixels(size_t(size.first) * size.second, grey);
      const Result r = Estimate(size.first, size.second, pixels.data());
      ASSERT_EQ(r.code, kOk);
      EXPECT_EQ(r.d.contrastScore, 0);
      EXPECT_EQ(r.d.clarityScore, 0);
      EXPECT_EQ(r.d.blockScore, 0);
      EXPECT_EQ(r.d.darkPixelPercent, 0);
      EXPECT_EQ(r.d.areaScore, 100);
      EXPECT_EQ(r.d.consistencyScore, 100);
      EXPECT_EQ(r.d.balanceScore, 100);
      EXPECT_EQ(r.quality, int(std::trunc(50 + 0.1 * r.d.minutiaeScore)));
    }
  }
}

TEST(EstimateImageQuality, RefusesImagesBelowTheMinimumSize) {
  const std::vector<uint8_t> pixels = Noise(64, 64, 1);
  struct Case {
    int w, h, code;
  } cases[] = {
      {kMinimumEstimateWidth - 1, kMinimumEstimateHeight, kUnsupportedSize},
      {kMinimumEstimateWidth, kMinimumEstimateHeight - 1, kUnsupportedSize},
      {0, 30, kUnsupportedSize},
      {-20, 30, kUnsupportedSize},
      {kMinimumEstimateWidth, kMinimumEstimateHeight, kOk},
  };
  for (const Case& c : cases) {
    const Result r = Estimate(c.w, c.h, pixels.data());
    EXPECT_EQ(r.code, c.code) << c.w << "x" << c.h;
    if (c.code != kOk) {
      EXPECT_EQ(r.quality, 0);
      EXPECT_EQ(r.d.minutiaeScore, 0);
    }
  }
  int q = 0;
  QualityDetails d{};
  EXPECT_EQ(EstimateImageQuality(64, 64, nullptr, &q, &d), kBadArgument);
  EXPECT_EQ(EstimateImageQuality(64, 64, pixels.data(), nullptr, &d), kBadArgument);
  EXPECT_EQ(EstimateImageQuality(64, 64, pixels.data(), &q, nullptr), kBadArgument);
  // width x height beyond a signed 32-bit int is refused before anything is read.
  EXPECT_EQ(EstimateImageQuality(65536, 65536, pixels.data(), &q, &d), kUnsupportedSize);
}

// Every small size from the minimum up, on noise, on a piece of a real print, on oblique
// stripes and on rings at a ridge-like period: the stages read and write only inside their
// planes (the sanitizer builds check this) and the estimate always completes with a score in
// its range, leaving the caller's pixels as they were.
TEST(EstimateImageQuality, SmallAndOddSizesStayInsideThePlanes) {
  kivtest::GreyImage print;
  const bool havePrint = !kivtest::CorpusDir().empty() &&
                         kivtest::ReadPgm(kivtest::CorpusDir() + "/sourceafis-probe.pgm", &print);
  const double pi = 3.14159265358979323846;
  std::mt19937 random(5);
  for (int h = kMinimumEstimateHeight; h <= kMinimumEstimateHeight + 26; ++h) {
    for (int w = kMinimumEstimateWidth; w <= kMinimumEstimateWidth + 26; ++w) {
      for (int kind = 0; kind < 4; ++kind) {
        if (kind == 1 && !havePrint) continue;
        std::vector<uint8_t> pixels(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            double v;
            switch (kind) {
              case 0:
                v = random() & 0xFF;
                break;
              case 1:
                v = print.pixels[size_t(y + 100 + w % 50) * print.width + x + 100 + h % 60];
                break;
              case 2:
                v = 128 + 100 * std::sin((x + 0.3 * y) * 2 * pi / 9);
                break;
              default:
                v = 128 + 100 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) * 2 * pi / 9);
                break;
            }
            pixels[size_t(y) * w + x] = uint8_t(v);
          }
        }
        const std::vector<uint8_t> copy = pixels;
        const Result r = Estimate(w, h, pixels.data());
        ASSERT_EQ(r.code, kOk) << w << "x" << h;
        EXPECT_GE(r.quality, -4) << w << "x" << h;
        EXPECT_LE(r.quality, 99) << w << "x" << h;
        ASSERT_EQ(pixels, copy) << "the caller's pixels are only read";
      }
    }
  }
}

TEST(EstimateImageQuality, OddSizedPiecesOfRealPrints) {
  kivtest::GreyImage print;
  if (kivtest::CorpusDir().empty() ||
      !kivtest::ReadPgm(kivtest::CorpusDir() + "/nbis-valid1.1-t4-01.nbis-decoded.pgm", &print))
    GTEST_SKIP() << "no corpus";
  for (auto size :
       {std::pair<int, int>{511, 512}, {512, 511}, {63, 200}, {200, 63}, {129, 257}, {57, 499}}) {
    std::vector<uint8_t> pixels(size_t(size.first) * size.second);
    for (int y = 0; y < size.second; ++y)
      std::memcpy(&pixels[size_t(y) * size.first], &print.pixels[size_t(y) * print.width],
                  size_t(size.first));
    const Result first = Estimate(size.first, size.second, pixels.data());
    const Result again = Estimate(size.first, size.second, pixels.data());
    ASSERT_EQ(first.code, kOk);
    EXPECT_EQ(first.quality, again.quality);
    EXPECT_EQ(std::memcmp(&first.d, &again.d, sizeof first.d), 0);
    EXPECT_GE(first.d.areaScore, 0);
    EXPECT_LE(first.d.areaScore, 100);
  }
}

TEST(EstimateImageQuality, ReportsFailedAllocationAndLeavesNothingBehind) {
  const std::vector<uint8_t> pixels = Noise(100, 120, 3);
  const long live = LiveAllocations();
  FailAllocationAt(0);
  const Result ok = Estimate(100, 120, pixels.data());
  const long attempts = AllocationAttempts();
  ASSERT_EQ(ok.code, kOk);
  ASSERT_GE(attempts, 1);
  kivtest::FailEachAllocation([&](long n, kivtest::FailingAllocation& failure) {
    const Result r = Estimate(100, 120, pixels.data());
    if (!failure.End()) return;
    EXPECT_EQ(r.code, kNoMemory) << n;
    EXPECT_EQ(r.quality, 0);
    EXPECT_EQ(LiveAllocations(), live);
  });
}

}  // namespace
}  // namespace kiv
