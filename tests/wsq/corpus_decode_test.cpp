// Decoding of the corpus streams against the reference decodings paired with them: no pixel
// more than one grey level apart, and differing pixels rare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/test_data.h"
#include "wsq/wsq_adapter.h"

namespace {

TEST(WsqCorpusDecode, MatchesReferenceDecodingsWithinOneGreyLevel) {
  std::vector<std::string> names = kivtest::CorpusWsqNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  int compared = 0;
  for (const std::string& name : names) {
    std::vector<uint8_t> stream;
    ASSERT_TRUE(kivtest::ReadFileBytes(kivtest::CorpusDir() + "/" + name + ".wsq", &stream));
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(kiv::WsqProbeSize(stream.data(), stream.size(), &w, &h), 0) << name;
    std::vector<uint8_t> image(size_t(w) * size_t(h));
    int32_t dw = 0;
    int32_t dh = 0;
    ASSERT_EQ(kiv::WsqDecodeImage(image.data(), image.size(), stream.data(), stream.size(), &dw,
                                  &dh),
              0)
        << name;
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    kivtest::GreyImage reference;
    if (!kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name + ".nbis-decoded.pgm", &reference)) {
      continue;
    }
    ASSERT_EQ(reference.width, w);
    ASSERT_EQ(reference.height, h);
    int largest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      int d = std::abs(int(image[i]) - int(reference.pixels[i]));
      if (d > largest) largest = d;
      if (d != 0) ++differing;
    }
    double share = double(differing) / double(image.size());
    std::printf("%s: largest difference %d, differing pixels %zu (%.5f %%)\n", name.c_str(),
                largest, differing, 100.0 * share);
    EXPECT_LE(largest, 1) << name;
    EXPECT_LT(share, 0.001) << name;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
