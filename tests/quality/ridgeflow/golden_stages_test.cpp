// Each ridge-flow stage fed with the golden inputs of the fully given images reproduces the golden
// outputs byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/ridgeflow/binarize_ridges.h"
#include "quality/ridgeflow/estimate_ridge_periods.h"
#include "quality/ridgeflow/find_singular_points.h"
#include "quality/ridgeflow/repair_singular_directions.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
#include "testkit/plane_views.h"
#include "testkit/same_plane.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

struct GoldenImage {
  std::string name;
  EstimateDimensions size;
  bool Load(const std::string& image) {
    name = image;
    kivtest::GoldenFile golden;
    if (!kivtest::ReadGoldenFile(image, &golden)) return false;
    auto it = golden.results.find("work_prefiltered");
    if (it == golden.results.end()) return false;
    size = ComputeEstimateDimensions(it->second.width, it->second.height);
    return true;
  }
  std::vector<uint8_t> Stage(const std::string& result) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kivtest::ReadGoldenStage(name, result, &bytes)) << name << " " << result;
    return bytes;
  }
};

using kivtest::ExpectSamePlane;

class GoldenStages : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (kivtest::GoldenDir().empty() || !image_.Load(GetParam()))
      GTEST_SKIP() << "golden data absent";
  }
  GoldenImage image_;
};

TEST_P(GoldenStages, FindSingularPoints) {
  const int width = image_.size.width, height = image_.size.height;
  std::vector<uint8_t> blockFine = image_.Stage("block_fine_direction");
  std::vector<uint8_t> blockCoarse = image_.Stage("block_coarse_direction");
  std::vector<uint8_t> fine = image_.Stage("fine_direction_flagged");
  std::vector<uint8_t> variation(blockFine.size(), 0xEE);
  std::vector<uint8_t> scratch(FindSingularPointsScratchSize(width, height));
  SingularPointRecord record;
  record.coreX = 77;
  FindSingularPoints(ViewOf(blockFine, width / 8, height / 8),
                     ViewOf(blockCoarse, width / 8, height / 8),
                     ViewOf(fine, width / 2, height / 2), ViewOf(variation, width / 8, height / 8),
                     &record, scratch.data());
  ExpectSamePlane(image_.Stage("direction_variation"), variation, image_.size.bw,
                  "direction variation");
  std::vector<uint8_t> expected = image_.Stage("singular_record");
  ASSERT_EQ(expected.size(), sizeof record);
  int32_t want[9];
  std::memcpy(want, expected.data(), sizeof want);
  const int32_t got[9] = {record.coreX,         record.coreY,         record.reserved,
                          record.invertedCoreX, record.invertedCoreY, record.leftDeltaX,
                          record.leftDeltaY,    record.rightDeltaX,   record.rightDeltaY};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << "record int " << i;
}

TEST_P(GoldenStages, RepairSingularDirections) {
  const int w2 = image_.size.w2, h2 = image_.size.h2;
  std::vector<uint8_t> coarse = image_.Stage("coarse_direction_flagged");
  std::vector<uint8_t> blockFine = image_.Stage("block_fine_direction");
  std::vector<uint8_t> blockCoarse = image_.Stage("block_coarse_direction");
  std::vector<uint8_t> blockDifference = image_.Stage("block_direction_difference");
  std::vector<uint8_t> recordBytes = image_.Stage("singular_record");
  SingularPointRecord record;
  ASSERT_EQ(recordBytes.size(), sizeof record);
  std::memcpy(&record, recordBytes.data(), sizeof record);
  std::vector<uint8_t> scratch(RepairSingularDirectionsScratchSize(w2, h2));
  RepairSingularDirections(ViewOf(blockFine, w2 / 4, h2 / 4), record, ViewOf(coarse, w2, h2),
                           ViewOf(blockCoarse, w2 / 4, h2 / 4),
                           ViewOf(blockDifference, w2 / 4, h2 / 4), scratch.data());
  ExpectSamePlane(image_.Stage("coarse_direction_repaired"), coarse, w2, "coarse direction");
  ExpectSamePlane(image_.Stage("block_coarse_direction_repaired"), blockCoarse, image_.size.bw,
                  "block coarse");
  ExpectSamePlane(image_.Stage("block_direction_difference_repaired"), blockDifference,
                  image_.size.bw, "block difference");
}

TEST_P(GoldenStages, SmoothAlongRidges) {
  const int width = image_.size.width, height = image_.size.height;
  std::vector<uint8_t> work = image_.Stage("work_prefiltered");
  std::vector<uint8_t> coarse = image_.Stage("coarse_direction_repaired");
  std::vector<uint8_t> scratch(SmoothAlongRidgesScratchSize(width, height));
  SmoothAlongRidges(ViewOf(coarse, width / 2, height / 2), ViewOf(work, width, height),
                    scratch.data());
  ExpectSamePlane(image_.Stage("work_smoothed"), work, width, "smoothed work image");
}

TEST_P(GoldenStages, EstimateRidgePeriods) {
  const int width = image_.size.width, height = image_.size.height;
  std::vector<uint8_t> work = image_.Stage("work_smoothed");
  std::vector<uint8_t> sector = image_.Stage("block_sector");
  std::vector<uint8_t> period(sector.size(), 0xEE);
  std::vector<uint8_t> scratch(EstimateRidgePeriodsScratchSize(width, height));
  EstimateRidgePeriods(ViewOf(work, width, height), ViewOf(sector, width / 8, height / 8),
                       ViewOf(period, width / 8, height / 8), scratch.data());
  ExpectSamePlane(image_.Stage("block_ridge_period"), period, image_.size.bw, "ridge period");
}

TEST_P(GoldenStages, BinarizeRidges) {
  const int width = image_.size.width, height = image_.size.height;
  std::vector<uint8_t> work = image_.Stage("work_smoothed");
  std::vector<uint8_t> coarse = image_.Stage("coarse_direction_repaired");
  std::vector<uint8_t> period = image_.Stage("block_ridge_period");
  std::vector<uint8_t> scratch(BinarizeRidgesScratchSize(width, height));
  BinarizeRidges(ViewOf(coarse, width / 2, height / 2), ViewOf(period, width / 8, height / 8),
                 ViewOf(work, width, height), scratch.data());
  ExpectSamePlane(image_.Stage("work_binarized"), work, width, "binarized work image");
}

INSTANTIATE_TEST_SUITE_P(FullyGivenImages, GoldenStages,
                         ::testing::Values("kjanko-101_1", "sourceafis-probe"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string s = info.param;
                           for (char& c : s)
                             if (c == '-') c = '_';
                           return s;
                         });

}  // namespace
}  // namespace kiv
