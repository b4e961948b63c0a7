// Each ridge-flow stage fed with the golden inputs of the fully given images reproduces the golden
// outputs byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/plane_views.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/ridgeflow/binarize_ridges.h"
#include "quality/ridgeflow/estimate_ridge_periods.h"
#include "quality/ridgeflow/find_singular_points.h"
#include "quality/ridgeflow/repair_singular_directions.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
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
  const int W = image_.size.width, H = image_.size.height;
  std::vector<uint8_t> blockFine = image_.Stage("block_fine_direction");
  std::vector<uint8_t> blockCoarse = image_.Stage("block_coarse_direction");
  std::vector<uint8_t> fine = image_.Stage("fine_direction_flagged");
  std::vector<uint8_t> variation(blockFine.size(), 0xEE);
  std::vector<uint8_t> scratch(FindSingularPointsScratchSize(W, H));
  SingularPointRecord record;
  record.coreX = 77;
  FindSingularPoints(ViewOf(blockFine, W / 8, H / 8), ViewOf(blockCoarse, W / 8, H / 8),
                     ViewOf(fine, W / 2, H / 2), ViewOf(variation, W / 8, H / 8), &record,
                     scratch.data());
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
  const int W2 = image_.size.w2, H2 = image_.size.h2;
  std::vector<uint8_t> coarse = image_.Stage("coarse_direction_flagged");
  std::vector<uint8_t> blockFine = image_.Stage("block_fine_direction");
  std::vector<uint8_t> blockCoarse = image_.Stage("block_coarse_direction");
  std::vector<uint8_t> blockDifference = image_.Stage("block_direction_difference");
  std::vector<uint8_t> recordBytes = image_.Stage("singular_record");
  SingularPointRecord record;
  ASSERT_EQ(recordBytes.size(), sizeof record);
  std::memcpy(&record, recordBytes.data(), sizeof record);
  std::vector<uint8_t> scratch(RepairSingularDirectionsScratchSize(W2, H2));
  RepairSingularDirections(ViewOf(blockFine, W2 / 4, H2 / 4), record, ViewOf(coarse, W2, H2),
                           ViewOf(blockCoarse, W2 / 4, H2 / 4),
                           ViewOf(blockDifference, W2 / 4, H2 / 4), scratch.data());
  ExpectSamePlane(image_.Stage("coarse_direction_repaired"), coarse, W2, "coarse direction");
  ExpectSamePlane(image_.Stage("block_coarse_direction_repaired"), blockCoarse, image_.size.bw,
                  "block coarse");
  ExpectSamePlane(image_.Stage("block_direction_difference_repaired"), blockDifference,
                  image_.size.bw, "block difference");
}

TEST_P(GoldenStages, SmoothAlongRidges) {
  const int W = image_.size.width, H = image_.size.height;
  std::vector<uint8_t> work = image_.Stage("work_prefiltered");
  std::vector<uint8_t> coarse = image_.Stage("coarse_direction_repaired");
  std::vector<uint8_t> scratch(SmoothAlongRidgesScratchSize(W, H));
  SmoothAlongRidges(ViewOf(coarse, W / 2, H / 2), ViewOf(work, W, H), scratch.data());
  ExpectSamePlane(image_.Stage("work_smoothed"), work, W, "smoothed work image");
}

TEST_P(GoldenStages, EstimateRidgePeriods) {
  const int W = image_.size.width, H = image_.size.height;
  std::vector<uint8_t> work = image_.Stage("work_smoothed");
  std::vector<uint8_t> sector = image_.Stage("block_sector");
  std::vector<uint8_t> period(sector.size(), 0xEE);
  std::vector<uint8_t> scratch(EstimateRidgePeriodsScratchSize(W, H));
  EstimateRidgePeriods(ViewOf(work, W, H), ViewOf(sector, W / 8, H / 8),
                       ViewOf(period, W / 8, H / 8), scratch.data());
  ExpectSamePlane(image_.Stage("block_ridge_period"), period, image_.size.bw, "ridge period");
}

TEST_P(GoldenStages, BinarizeRidges) {
  const int W = image_.size.width, H = image_.size.height;
  std::vector<uint8_t> work = image_.Stage("work_smoothed");
  std::vector<uint8_t> coarse = image_.Stage("coarse_direction_repaired");
  std::vector<uint8_t> period = image_.Stage("block_ridge_period");
  std::vector<uint8_t> scratch(BinarizeRidgesScratchSize(W, H));
  BinarizeRidges(ViewOf(coarse, W / 2, H / 2), ViewOf(period, W / 8, H / 8), ViewOf(work, W, H),
                 scratch.data());
  ExpectSamePlane(image_.Stage("work_binarized"), work, W, "binarized work image");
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
