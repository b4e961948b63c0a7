// Each minutiae stage fed with the golden input of the fully given images reproduces the golden
// output byte for byte; the counts and scores of every corpus image are checked where the
// template can be rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/minutiae/extract_minutiae.h"
#include "quality/minutiae/repair_skeleton.h"
#include "quality/minutiae/score_minutiae_layout.h"
#include "quality/minutiae/thin_ridges.h"
#include "testkit/plane_views.h"
#include "testkit/same_plane.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

struct GoldenImage {
  std::string name;
  kivtest::GoldenFile file;
  EstimateDimensions size;
};

bool LoadGolden(const std::string& name, GoldenImage* image) {
  image->name = name;
  if (!kivtest::ReadGoldenFile(name, &image->file)) return false;
  auto it = image->file.results.find("work_thinned");
  if (it == image->file.results.end()) return false;
  image->size = ComputeEstimateDimensions(it->second.width, it->second.height);
  return true;
}

std::vector<uint8_t> Stage(const GoldenImage& image, const std::string& result) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kivtest::ReadGoldenStage(image.name, result, &bytes)) << image.name << " " << result;
  auto it = image.file.results.find(result);
  if (it != image.file.results.end()) {
    EXPECT_EQ(bytes.size(), it->second.bytes) << result;
  }
  return bytes;
}

class GoldenStages : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (kivtest::GoldenDir().empty()) GTEST_SKIP() << "no golden data";
    const auto names = kivtest::GoldenStageImages();
    if (std::find(names.begin(), names.end(), GetParam()) == names.end())
      GTEST_SKIP() << "not given whole";
    ASSERT_TRUE(LoadGolden(GetParam(), &image_));
  }
  GoldenImage image_;
};

TEST_P(GoldenStages, ThinRidges) {
  std::vector<uint8_t> work = Stage(image_, "work_binarized");
  const std::vector<uint8_t> expected = Stage(image_, "work_thinned");
  ASSERT_EQ(work.size(), static_cast<size_t>(image_.size.width) * image_.size.height);
  EXPECT_EQ(ThinRidges(ViewOf(work, image_.size.width, image_.size.height)), 0);
  kivtest::ExpectSamePlane(expected, work, image_.size.width, "work_thinned");
}

TEST_P(GoldenStages, RepairSkeleton) {
  std::vector<uint8_t> work = Stage(image_, "work_thinned");
  const std::vector<uint8_t> expected = Stage(image_, "work_repaired_skeleton");
  const int bw = image_.size.bw, bh = image_.size.bh;
  std::vector<uint8_t> scratch(RepairSkeletonScratchSize(bw, bh), 0xA5);
  RepairSkeleton(ViewOf(work, image_.size.width, image_.size.height), scratch.data());
  kivtest::ExpectSamePlane(expected, work, image_.size.width, "work_repaired_skeleton");
}

TEST_P(GoldenStages, ExtractMinutiae) {
  std::vector<uint8_t> work = Stage(image_, "work_repaired_skeleton");
  const std::vector<uint8_t> sectors = Stage(image_, "block_sector");
  const std::vector<uint8_t> coarse = Stage(image_, "coarse_direction_repaired");
  const std::vector<uint8_t> expected = Stage(image_, "minutiae_template");
  const std::vector<uint8_t> before = work;
  std::vector<uint8_t> templ(kMinutiaeTemplateSize, 0);
  ExtractMinutiae(ViewOf(sectors, image_.size.bw, image_.size.bh),
                  ViewOf(coarse, image_.size.width / 2, image_.size.height / 2),
                  kMinutiaeTemplateCapacity, ViewOf(work, image_.size.width, image_.size.height),
                  templ.data());
  kivtest::ExpectSamePlane(expected, templ, static_cast<int>(templ.size()), "minutiae_template");
  EXPECT_TRUE(work == before) << "the skeleton must be left as received";
}

TEST_P(GoldenStages, ScoreMinutiaeLayout) {
  const std::vector<uint8_t> templ = Stage(image_, "minutiae_template");
  const std::vector<uint8_t> xs = Stage(image_, "minutiae_x");
  const std::vector<uint8_t> ys = Stage(image_, "minutiae_y");
  std::vector<int32_t> xList(kMinutiaePositionListSize, -7), yList(kMinutiaePositionListSize, -7);
  int count = -1;
  const int score = ScoreMinutiaeLayout(templ.data(), xList.data(), yList.data(), &count);
  EXPECT_EQ(count, image_.file.Int("minutiae_count"));
  EXPECT_EQ(score, image_.file.Int("minutiae_score"));
  ASSERT_EQ(xs.size(), xList.size() * 4);
  EXPECT_EQ(std::memcmp(xs.data(), xList.data(), xs.size()), 0);
  EXPECT_EQ(std::memcmp(ys.data(), yList.data(), ys.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, GoldenStages,
                         ::testing::Values("kjanko-101_1", "sourceafis-probe"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string s = info.param;
                           for (char& c : s) {
                             if (c == '-' || c == '.') c = '_';
                           }
                           return s;
                         });

}  // namespace
}  // namespace kiv
