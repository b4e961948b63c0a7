// The foreground row kernels on every vector level against the plain one: rows of every length up
// to a few vectors, masks with 255 beside near misses (254, 127, 0), pixels on both sides of the
// mean grey value (the extreme means included), half-scale cells on both sides of 3, and conflict
// runs starting and ending on odd and even columns, and block period sums and eight-row block
// counts over odd and even block counts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quality/score_quality_kernels.h"
#include "testkit/vector_levels.h"

namespace {

using kiv::ForegroundRowKernels;
using kiv::VectorLevel;

TEST(ForegroundRowKernels, EveryLevelCountsLikeThePlainKernel) {
  std::mt19937 random(23);
  const uint8_t kMaskValues[] = {255, 255, 255, 254, 127, 0};
  for (int width = 0; width <= 70; ++width) {
    std::vector<uint8_t> mask(width), pixels(width);
    for (int x = 0; x < width; ++x) {
      mask[x] = kMaskValues[random() % sizeof kMaskValues];
      pixels[x] = uint8_t(random());
    }
    for (int meanGrey : {0, 1, 128, 254, 255}) {
      // Pixels at the mean and next to it, so that "below" is tested at its edge.
      for (int x = 0; x < width; x += 3) pixels[x] = uint8_t(meanGrey + int(random() % 3) - 1);
      const ForegroundRowKernels& plain = ForegroundRowKernels::kPlain;
      const int32_t sum = plain.sumForegroundGrey(mask.data(), pixels.data(), width);
      const int32_t dark =
          plain.countDarkPixels(mask.data(), pixels.data(), width, uint8_t(meanGrey));
      for (VectorLevel level : kiv::UsableVectorLevels()) {
        const ForegroundRowKernels& k = kiv::KernelsFor<ForegroundRowKernels>(level);
        EXPECT_EQ(k.sumForegroundGrey(mask.data(), pixels.data(), width), sum)
            << kiv::VectorLevelName(level) << ", width " << width;
        EXPECT_EQ(k.countDarkPixels(mask.data(), pixels.data(), width, uint8_t(meanGrey)), dark)
            << kiv::VectorLevelName(level) << ", width " << width << ", mean " << meanGrey;
      }
    }
  }
  // Conflict runs [begin, end) over a row of half-scale cells sized as the half plane's.
  for (int width = 0; width <= 70; ++width) {
    std::vector<uint8_t> mask(width), half(width / 2);
    for (int x = 0; x < width; ++x) mask[x] = kMaskValues[random() % sizeof kMaskValues];
    for (uint8_t& cell : half) cell = uint8_t(random() % 3 == 0 ? random() : 2 + random() % 4);
    const int counted = 2 * (width / 2);
    for (int begin = 0; begin <= counted; ++begin) {
      for (int end = begin; end <= counted; ++end) {
        const int32_t plain =
            ForegroundRowKernels::kPlain.countConflictPixels(mask.data(), half.data(), begin, end);
        for (VectorLevel level : kiv::UsableVectorLevels()) {
          ASSERT_EQ(kiv::KernelsFor<ForegroundRowKernels>(level).countConflictPixels(
                        mask.data(), half.data(), begin, end),
                    plain)
              << kiv::VectorLevelName(level) << ", width " << width << ", run " << begin << ".."
              << end;
        }
      }
    }
  }
  // Ridge period sums over the whole blocks of a row, periods 0..255.
  for (int blocks = 0; blocks <= 9; ++blocks) {
    std::vector<uint8_t> mask(8 * size_t(blocks)), periods(blocks);
    for (uint8_t& v : mask) v = kMaskValues[random() % sizeof kMaskValues];
    for (uint8_t& p : periods) p = uint8_t(random());
    if (blocks > 0) periods[0] = 255;
    const int64_t plain =
        ForegroundRowKernels::kPlain.sumBlockPeriods(mask.data(), periods.data(), blocks);
    for (VectorLevel level : kiv::UsableVectorLevels()) {
      EXPECT_EQ(kiv::KernelsFor<ForegroundRowKernels>(level).sumBlockPeriods(
                    mask.data(), periods.data(), blocks),
                plain)
          << kiv::VectorLevelName(level) << ", blocks " << blocks;
    }
  }
  // Block counts over eight rows, odd and even block counts, rows wider than the blocks; a full
  // foreground gives the largest count, 64.
  for (int blocks = 0; blocks <= 9; ++blocks) {
    for (int full = 0; full <= 1; ++full) {
      const size_t stride = 8 * size_t(blocks) + 3;
      std::vector<uint8_t> mask(8 * stride);
      for (uint8_t& v : mask) v = full ? 255 : kMaskValues[random() % sizeof kMaskValues];
      std::vector<uint8_t> plain(blocks + 1, 0xEE);
      ForegroundRowKernels::kPlain.countBlocks(mask.data(), stride, blocks, plain.data());
      if (full) {
        for (int b = 0; b < blocks; ++b) EXPECT_EQ(plain[b], 64);
      }
      for (VectorLevel level : kiv::UsableVectorLevels()) {
        std::vector<uint8_t> counts(blocks + 1, 0xEE);
        kiv::KernelsFor<ForegroundRowKernels>(level).countBlocks(mask.data(), stride, blocks,
                                                                 counts.data());
        EXPECT_EQ(counts, plain) << kiv::VectorLevelName(level) << ", blocks " << blocks;
      }
    }
  }
  // A full row of bright foreground: the sum's largest value per pixel.
  const std::vector<uint8_t> mask(4096, 255), pixels(4096, 255);
  for (VectorLevel level : kiv::UsableVectorLevels()) {
    const ForegroundRowKernels& k = kiv::KernelsFor<ForegroundRowKernels>(level);
    EXPECT_EQ(k.sumForegroundGrey(mask.data(), pixels.data(), 4096), 4096 * 255);
    EXPECT_EQ(k.countDarkPixels(mask.data(), pixels.data(), 4096, 255), 0);
    EXPECT_EQ(k.sumBlockPeriods(mask.data(), pixels.data(), 512), int64_t{4096} * 255);
  }
}

}  // namespace
