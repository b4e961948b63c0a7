// Encoding of the corpus images at 0.75 bpp: stream sizes and PSNR against the reference
// encoder's figures, the segment order of our streams, and agreement of the probe and the
// stream-length scan with the encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testkit/test_data.h"
#include "wsq/wsq_adapter.h"
#include "wsq_test_util.h"

namespace {

struct ReferenceFigures {
  const char* name;
  int bytes;  // including the reference encoder's comment segment
  double psnr;
};

// The reference encoder at 0.75 bpp. Its streams carry a comment segment that ours do not, of
// 118 bytes plus the digits of the width and the height (124 for 388 x 374); it is discounted
// before comparing.
const ReferenceFigures kReference[] = {
    {"sourceafis-probe", 9718, 30.98},
    {"sourceafis-matching", 9548, 29.94},
    {"sourceafis-nonmatching", 10056, 28.13},
    {"kjanko-101_2", 9167, 30.57},
    {"nbis-valid1.1-t4-01.nbis-decoded", 15255, 47.28},
    {"nbis-valid1.14-t4-01.nbis-decoded", 44728, 36.23},
    {"nbis-valid1.11-t14-04.nbis-decoded", 64931, 37.24},
    {"sourceafis-wsq-original.nbis-decoded", 34232, 45.90},
};
int ReferenceCommentBytes(int width, int height) {
  return 118 + int(std::to_string(width).size()) + int(std::to_string(height).size());
}

TEST(WsqCorpusEncode, SizesAndPsnrMatchTheReferenceEncoder) {
  if (kivtest::CorpusImageNames().empty()) GTEST_SKIP() << "no corpus";
  for (const ReferenceFigures& ref : kReference) {
    wsqtest::Image image;
    ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + ref.name + ".pgm", &image))
        << ref.name;
    std::vector<uint8_t> stream = wsqtest::Encode(image);
    ASSERT_FALSE(stream.empty()) << ref.name;
    wsqtest::Image decoded = wsqtest::Decode(stream);
    ASSERT_EQ(decoded.pixels.size(), image.pixels.size()) << ref.name;
    double psnr = wsqtest::Psnr(image.pixels, decoded.pixels);
    double expected = double(ref.bytes - ReferenceCommentBytes(image.width, image.height));
    std::printf("%s: %zu bytes (reference %d less comment %.0f), PSNR %.2f dB (reference %.2f)\n",
                ref.name, stream.size(), ref.bytes, expected, psnr, ref.psnr);
    EXPECT_NEAR(double(stream.size()), expected, 0.01 * expected) << ref.name;
    EXPECT_NEAR(psnr, ref.psnr, 0.05) << ref.name;
  }
}

// SOI, DTT, DQT, SOF, DHT, SOB, DHT, SOB, SOB, EOI, with the fixed lengths and fields.
void ExpectLibraryLayout(const std::vector<uint8_t>& stream, int width, int height,
                         const std::string& name) {
  std::vector<wsqtest::Segment> segments;
  ASSERT_TRUE(wsqtest::ListSegments(stream, &segments)) << name;
  const uint8_t order[] = {0xA0, 0xA4, 0xA5, 0xA2, 0xA6, 0xA3, 0xA6, 0xA3, 0xA3, 0xA1};
  ASSERT_EQ(segments.size(), sizeof(order)) << name;
  for (size_t i = 0; i < segments.size(); ++i)
    EXPECT_EQ(segments[i].marker, order[i]) << name << " " << i;
  EXPECT_EQ(segments[1].size, 60u);
  EXPECT_EQ(segments[2].size, 391u);
  EXPECT_EQ(segments[3].size, 19u);
  const uint8_t* sof = stream.data() + segments[3].offset;
  EXPECT_EQ(sof[4], 0);    // black
  EXPECT_EQ(sof[5], 255);  // white
  EXPECT_EQ((sof[6] << 8) | sof[7], height);
  EXPECT_EQ((sof[8] << 8) | sof[9], width);
  EXPECT_EQ(sof[16], 0);                         // encoder number
  EXPECT_EQ((sof[17] << 8) | sof[18], 0);        // software number
  EXPECT_EQ(stream[segments[4].offset + 4], 0);  // DHT table 0
  EXPECT_EQ(stream[segments[5].offset + 4], 0);  // SOB with table 0
  EXPECT_EQ(stream[segments[6].offset + 4], 1);
  EXPECT_EQ(stream[segments[7].offset + 4], 1);
  EXPECT_EQ(stream[segments[8].offset + 4], 1);
}

TEST(WsqCorpusEncode, StreamsFollowTheLayoutAndAgreeWithProbeAndLength) {
  std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& name : names) {
    wsqtest::Image image;
    ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name + ".pgm", &image));
    std::vector<uint8_t> stream = wsqtest::Encode(image);
    ASSERT_FALSE(stream.empty()) << name;
    EXPECT_LE(stream.size(), image.pixels.size());
    ExpectLibraryLayout(stream, image.width, image.height, name);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(kiv::WsqProbeSize(stream.data(), stream.size(), &w, &h), 0) << name;
    EXPECT_EQ(w, image.width);
    EXPECT_EQ(h, image.height);
    // The scan for the end-of-image marker, given trailing bytes too, stops at our stream's end.
    std::vector<uint8_t> padded = stream;
    padded.insert(padded.end(), {0x12, 0xFF, 0xA1, 0x00});
    int32_t length = 0;
    ASSERT_EQ(kiv::WsqStreamLength(padded.data(), padded.size(), &length), 0) << name;
    EXPECT_EQ(size_t(length), stream.size()) << name;
  }
}

}  // namespace
