// Decoding of the corpus streams against the reference decodings paired with them: no pixel
// more than one grey level apart, and differing pixels rare. Also the exact decodings of the
// corpus streams and of streams of our own encoder, which no change to the decoder may alter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testkit/test_data.h"
#include "wsq/wsq_adapter.h"
#include "wsq_test_util.h"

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
    ASSERT_EQ(
        kiv::WsqDecodeImage(image.data(), image.size(), stream.data(), stream.size(), &dw, &dh), 0)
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

// MD5 of the decoded pixels, as this decoder has always given them.
TEST(WsqCorpusDecode, DecodingsStayExactlyTheSame) {
  struct Pinned {
    const char* name;
    const char* md5;
  };
  const Pinned corpus[] = {
      {"nbis-valid1.1-t4-01", "4a16107aff77c93dca4dc721120321f6"},
      {"nbis-valid1.11-t14-04", "7256a9d558ea2df23584dd775d7b3453"},
      {"nbis-valid1.14-t4-01", "4cb093dcc927a05a55dad56b0ce3d190"},
      {"sourceafis-wsq-original", "f67ffb297c7a6f5dda5f32361f058793"},
  };
  for (const Pinned& p : corpus) {
    SCOPED_TRACE(p.name);
    std::vector<uint8_t> stream;
    if (!kivtest::ReadFileBytes(kivtest::CorpusDir() + "/" + p.name + ".wsq", &stream)) continue;
    EXPECT_EQ(wsqtest::Md5Hex(wsqtest::Decode(stream).pixels), p.md5);
  }
  const Pinned own[] = {
      {"40x40", "c1ab12f22a59af81ecd8682bba20fc2f"},
      {"33x31", "6d9de1460213eb8593d0fed056573520"},
      {"100x37", "c9b5291c55f7d865d39ca4d02541bfa5"},
      {"257x129", "2b6490715de9fd41b4aa408af62e2c68"},
      {"388x374", "391b4fb7f6c60ac0a45d357e8d4c9454"},
      {"1023x24", "7e6a03d37cedb7a3359579d26b332e9b"},
      {"24x1023", "ff79153b0ba5a03dbc67e69690f5b445"},
  };
  for (const Pinned& p : own) {
    SCOPED_TRACE(p.name);
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(p.name, "%dx%d", &width, &height), 2);
    const std::vector<uint8_t> stream = wsqtest::Encode(wsqtest::PatternImage(width, height, 5));
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(wsqtest::Md5Hex(wsqtest::Decode(stream).pixels), p.md5);
  }
}

}  // namespace
