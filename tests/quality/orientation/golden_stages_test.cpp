// Each stage fed the recorded input of a fully recorded estimate, compared with the recorded
// output. The driver's small steps between stages run here too, each on recorded input, so that
// every stage is checked on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quality/foundation/copy_background_flags.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/orientation/average_strengths.h"
#include "quality/orientation/build_foreground_mask.h"
#include "quality/orientation/classify_pixels.h"
#include "quality/orientation/compute_local_statistics.h"
#include "quality/orientation/downsample_plane.h"
#include "quality/orientation/drop_bright_cell_strengths.h"
#include "quality/orientation/estimate_half_directions.h"
#include "quality/orientation/prefilter_image.h"
#include "quality/orientation/quantize_direction_sectors.h"
#include "quality/orientation/reduce_directions_to_blocks.h"
#include "quality/orientation/smooth_block_directions.h"
#include "quality/orientation/smooth_strength.h"
#include "quality/orientation/upsample_plane.h"
#include "quality/score_quality.h"
#include "testkit/plane_views.h"
#include "testkit/same_plane.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

using Plane = std::vector<uint8_t>;

class GoldenStages : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string corpus = kivtest::CorpusDir();
    if (corpus.empty() || kivtest::GoldenDir().empty()) GTEST_SKIP() << "shared data absent";
    kivtest::GreyImage image;
    if (!kivtest::ReadPgm(corpus + "/" + GetParam() + ".pgm", &image)) {
      GTEST_SKIP() << "image absent";
    }
    ASSERT_TRUE(kivtest::ReadGoldenFile(GetParam(), &golden_));
    input_ = image.pixels;
    d_ = ComputeEstimateDimensions(image.width, image.height);
  }

  // A recorded result, checked against its recorded size and hash.
  Plane Stage(const std::string& name) {
    Plane bytes;
    EXPECT_TRUE(kivtest::ReadGoldenStage(GetParam(), name, &bytes)) << name;
    auto it = golden_.results.find(name);
    EXPECT_TRUE(it != golden_.results.end()) << name;
    if (it != golden_.results.end()) {
      EXPECT_EQ(bytes.size(), it->second.bytes) << name;
      EXPECT_EQ(kivtest::Fnv1a64(bytes.data(), bytes.size()), it->second.hash) << name;
    }
    return bytes;
  }

  // Compares a computed plane of width w with the recorded one; reports the first difference.
  void ExpectPlane(const Plane& actual, const std::string& name, int w) {
    kivtest::ExpectSamePlane(Stage(name), actual, w, name);
  }

  // The recorded plane from (fw x fh) resampled by resample (which reports 1) to (tw x th),
  // compared with the recorded result.
  void ExpectResampled(const char* from, int fw, int fh, const char* to, int tw, int th,
                       int (*resample)(ConstPlaneView, PlaneView)) {
    const Plane source = Stage(from);
    Plane result(static_cast<size_t>(tw) * th, 99);
    EXPECT_EQ(resample(ViewOf(source, fw, fh), ViewOf(result, tw, th)), 1);
    ExpectPlane(result, to, tw);
  }

  kivtest::GoldenFile golden_;
  Plane input_;
  EstimateDimensions d_;
};

TEST_P(GoldenStages, PrefilterImage) {
  Plane work = input_;
  std::vector<uint8_t> scratch(PrefilterImageScratchSize(d_.width, d_.height));
  EXPECT_EQ(PrefilterImage(ViewOf(work, d_.width, d_.height), scratch.data()), 0);
  ExpectPlane(work, "work_prefiltered", d_.width);
}

TEST_P(GoldenStages, LocalStatisticsAndClasses) {
  const Plane work = Stage("work_prefiltered");
  Plane mean(work.size()), deviation(work.size());
  std::vector<uint64_t> scratch(ComputeLocalStatisticsScratchSize(d_.width, d_.height) / 8 + 1);
  ComputeLocalStatistics(ViewOf(work, d_.width, d_.height), kLocalStatisticsRadius,
                         ViewOf(mean, d_.width, d_.height), ViewOf(deviation, d_.width, d_.height),
                         scratch.data());
  ExpectPlane(mean, "local_mean", d_.width);
  ExpectPlane(deviation, "local_deviation", d_.width);

  Plane classes = work;  // the driver classifies into the statistics' source buffer
  const Plane m = Stage("local_mean"), d = Stage("local_deviation");
  ClassifyPixels(ViewOf(m, d_.width, d_.height), ViewOf(d, d_.width, d_.height),
                 kBrightnessThresholdNone, ViewOf(classes, d_.width, d_.height));
  ExpectPlane(classes, "pixel_class", d_.width);
}

TEST_P(GoldenStages, HalfClassPlane) {
  ExpectResampled("pixel_class", d_.width, d_.height, "half_class", d_.w2, d_.h2, DownsamplePlane);
}

TEST_P(GoldenStages, HalfDirections) {
  const Plane work = Stage("work_prefiltered");
  const Plane halfClass = Stage("half_class");
  const size_t n = static_cast<size_t>(d_.w2) * d_.h2;
  Plane fine(n, 0), coarse(n, 0), fineStrength(n), coarseStrength(n);
  std::vector<uint64_t> scratch(EstimateHalfDirectionsScratchSize(d_.w2, d_.h2) / 8 + 1);
  EstimateHalfDirections(ViewOf(work, d_.width, 2 * d_.h2), ViewOf(halfClass, d_.w2, d_.h2),
                         ViewOf(fine, d_.w2, d_.h2), ViewOf(coarse, d_.w2, d_.h2),
                         ViewOf(fineStrength, d_.w2, d_.h2), ViewOf(coarseStrength, d_.w2, d_.h2),
                         scratch.data());
  ExpectPlane(fine, "fine_direction", d_.w2);
  ExpectPlane(coarse, "coarse_direction", d_.w2);
  ExpectPlane(fineStrength, "fine_strength", d_.w2);
  ExpectPlane(coarseStrength, "coarse_strength", d_.w2);
}

TEST_P(GoldenStages, StrengthAndDirectionDifference) {
  const Plane fine = Stage("fine_direction"), coarse = Stage("coarse_direction");
  const Plane fineStrength = Stage("fine_strength"), coarseStrength = Stage("coarse_strength");
  const Plane halfClass = Stage("half_class");
  const size_t n = fine.size();

  Plane mean(n), strengthCopy(n);
  AverageStrengths(ViewOf(fineStrength, d_.w2, d_.h2), ViewOf(coarseStrength, d_.w2, d_.h2),
                   ViewOf(mean, d_.w2, d_.h2), ViewOf(strengthCopy, d_.w2, d_.h2));
  ExpectPlane(mean, "mean_strength", d_.w2);

  Plane difference(n, 99);
  DirectionDifference(ViewOf(fine, d_.w2, d_.h2), ViewOf(coarse, d_.w2, d_.h2),
                      ViewOf(difference, d_.w2, d_.h2));
  ExpectPlane(difference, "half_direction_difference", d_.w2);

  Plane strength = Stage("mean_strength");
  const Plane recordedDifference = Stage("half_direction_difference");
  DropBrightCellStrengths(ViewOf(halfClass, d_.w2, d_.h2), ViewOf(recordedDifference, d_.w2, d_.h2),
                          ViewOf(strength, d_.w2, d_.h2));
  ExpectPlane(strength, "strength_before_smoothing", d_.w2);

  strength = Stage("strength_before_smoothing");
  Plane direction = fine;
  std::vector<uint64_t> scratch(SmoothStrengthScratchSize(d_.w2, d_.h2, 5) / 8 + 1);
  SmoothStrength(kStrengthSmoothingRadius, ViewOf(strength, d_.w2, d_.h2),
                 ViewOf(direction, d_.w2, d_.h2), scratch.data());
  ExpectPlane(strength, "strength_smoothed", d_.w2);
  ExpectPlane(direction, "fine_direction_flagged", d_.w2);
}

TEST_P(GoldenStages, FineDirectionFullScale) {
  ExpectResampled("fine_direction_flagged", d_.w2, d_.h2, "fine_direction_full", d_.width,
                  d_.height, UpsamplePlane);
}

TEST_P(GoldenStages, ForegroundMask) {
  const Plane work = Stage("work_prefiltered");
  const Plane meanStrength = Stage("mean_strength");
  const Plane fineFull = Stage("fine_direction_full");
  const size_t nb = static_cast<size_t>(d_.bw) * d_.bh;
  Plane contrast(nb), clarity(nb), blockForeground(nb), mask(work.size());
  std::vector<uint64_t> scratch(
      BuildForegroundMaskScratchSize(d_.width, d_.height, d_.bw, d_.bh) / 8 + 1);
  BuildForegroundMask(ViewOf(work, d_.width, d_.height), ViewOf(meanStrength, d_.w2, d_.h2),
                      ViewOf(fineFull, d_.width, d_.height), ViewOf(contrast, d_.bw, d_.bh),
                      ViewOf(clarity, d_.bw, d_.bh), ViewOf(blockForeground, d_.bw, d_.bh),
                      ViewOf(mask, d_.width, d_.height), scratch.data());
  ExpectPlane(contrast, "block_contrast", d_.bw);
  ExpectPlane(clarity, "block_clarity", d_.bw);
  ExpectPlane(blockForeground, "block_foreground", d_.bw);
  ExpectPlane(mask, "foreground_mask", d_.width);

  // The block average of the two scores, which the foreground sums leave in the contrast plane.
  Plane average = Stage("block_contrast");
  const Plane recordedClarity = Stage("block_clarity");
  AverageContrastAndClarity(ViewOf(recordedClarity, d_.bw, d_.bh), ViewOf(average, d_.bw, d_.bh));
  ExpectPlane(average, "block_contrast_clarity_average", d_.bw);
}

TEST_P(GoldenStages, BlockDirections) {
  const Plane fine = Stage("fine_direction_flagged");
  Plane coarse = Stage("coarse_direction");
  CopyBackgroundFlags(ViewOf(fine, d_.w2, d_.h2), ViewOf(coarse, d_.w2, d_.h2));
  ExpectPlane(coarse, "coarse_direction_flagged", d_.w2);

  const size_t nb = static_cast<size_t>(d_.bw) * d_.bh;
  Plane blockFine(nb, 99), blockCoarse(nb, 99);
  ReduceDirectionsToBlocks(ViewOf(fine, d_.w2, d_.h2), ViewOf(blockFine, d_.bw, d_.bh));
  ExpectPlane(blockFine, "block_fine_direction_reduced", d_.bw);

  blockFine = Stage("block_fine_direction_reduced");
  std::vector<uint64_t> scratch(SmoothBlockDirectionsScratchSize(d_.bw, d_.bh) / 8 + 1);
  SmoothBlockDirections(kBlockSmoothingRadius, ViewOf(blockFine, d_.bw, d_.bh), scratch.data());
  ExpectPlane(blockFine, "block_fine_direction_smoothed", d_.bw);

  const Plane coarseFlagged = Stage("coarse_direction_flagged");
  ReduceDirectionsToBlocks(ViewOf(coarseFlagged, d_.w2, d_.h2), ViewOf(blockCoarse, d_.bw, d_.bh));
  ExpectPlane(blockCoarse, "block_coarse_direction", d_.bw);

  blockFine = Stage("block_fine_direction_smoothed");
  blockCoarse = Stage("block_coarse_direction");
  CopyBackgroundFlags(ViewOf(blockCoarse, d_.bw, d_.bh), ViewOf(blockFine, d_.bw, d_.bh));
  ExpectPlane(blockFine, "block_fine_direction", d_.bw);
  Plane difference(nb, 99);
  DirectionDifference(ViewOf(blockFine, d_.bw, d_.bh), ViewOf(blockCoarse, d_.bw, d_.bh),
                      ViewOf(difference, d_.bw, d_.bh));
  ExpectPlane(difference, "block_direction_difference", d_.bw);
}

TEST_P(GoldenStages, BlockSectors) {
  Plane sectors = Stage("block_coarse_direction_repaired");
  QuantizeDirectionSectors(ViewOf(sectors, d_.bw, d_.bh));
  ExpectPlane(sectors, "block_sector", d_.bw);
}

INSTANTIATE_TEST_SUITE_P(FullyRecorded, GoldenStages,
                         ::testing::Values("kjanko-101_1", "sourceafis-probe"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kiv
