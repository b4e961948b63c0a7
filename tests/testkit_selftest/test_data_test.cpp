// The shared-data reader itself: the golden hashes must describe the golden stage files.
#include <gtest/gtest.h>

#include "testkit/test_data.h"

namespace {

TEST(TestData, Fnv1aOfKnownStrings) {
  EXPECT_EQ(kivtest::Fnv1a64("", 0), 0xcbf29ce484222325ULL);
  EXPECT_EQ(kivtest::Fnv1a64("a", 1), 0xaf63dc4c8601ec8cULL);
}

TEST(TestData, GoldenStageFilesMatchTheirHashes) {
  std::vector<std::string> images = kivtest::GoldenStageImages();
  if (images.empty()) GTEST_SKIP() << "no golden folder";
  for (const std::string& image : images) {
    kivtest::GoldenFile golden;
    ASSERT_TRUE(kivtest::ReadGoldenFile(image, &golden)) << image;
    ASSERT_FALSE(golden.results.empty());
    for (const auto& entry : golden.results) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(kivtest::ReadGoldenStage(image, entry.first, &bytes))
          << image << " " << entry.first;
      EXPECT_EQ(bytes.size(), entry.second.bytes) << entry.first;
      EXPECT_EQ(kivtest::Fnv1a64(bytes.data(), bytes.size()), entry.second.hash) << entry.first;
    }
  }
}

TEST(TestData, CorpusImagesRead) {
  std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& n : names) {
    kivtest::GreyImage img;
    ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + n + ".pgm", &img)) << n;
    EXPECT_EQ(img.pixels.size(), static_cast<size_t>(img.width) * img.height);
  }
}

}  // namespace
