// What a decoder must read beyond our own layout: even-length filter banks, restart markers,
// a transform table with a wrong length field, tables after the frame header, several Huffman
// tables in one segment, redefined tables and comments anywhere. Also the transform itself:
// analysis followed by synthesis gives the signal back for every size and both filter parities,
// and the analysis gives the same bits whichever way its strip holds a region's columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "wsq/codec/filter_bank.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/wavelet_analysis.h"
#include "wsq/codec/wavelet_scratch.h"
#include "wsq/codec/wavelet_synthesis.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_encode_settings.h"
#include "wsq_test_util.h"

namespace {

// The 8/8 filter pair some encoders can use: low-pass symmetric, high-pass antisymmetric.
kiv::WsqTransformTable EvenTransformTable() {
  static const double kLow[8] = {0.07565691101399093,  -0.12335584105275092, -0.09789296778409587,
                                 0.85269867900940344,  0.85269867900940344,  -0.09789296778409587,
                                 -0.12335584105275092, 0.07565691101399093};
  static const double kHigh[8] = {0.03226944131446922, -0.05261415011924844, -0.18870142780632693,
                                  0.60328894481393847, -0.60328894481393847, 0.18870142780632693,
                                  0.05261415011924844, -0.03226944131446922};
  kiv::WsqTransformTable t;
  t.defined = true;
  t.lowLength = 8;
  t.highLength = 8;
  for (int j = 0; j < 8; ++j) {
    t.low[j] = kLow[j];
    t.high[j] = kHigh[j];
  }
  return t;
}

std::vector<uint8_t> EncodeWith(const wsqtest::Image& image,
                                const kiv::WsqEncodeSettings& settings) {
  uint8_t* stream = nullptr;
  size_t length = 0;
  int32_t rc = kiv::WsqEncodeWithSettings(image.pixels.data(), image.width, image.height, 0.75,
                                          settings, &stream, &length);
  if (rc != 0) return {};
  std::vector<uint8_t> bytes(stream, stream + length);
  kiv::WsqRelease(stream);
  return bytes;
}

void RoundTripPlane(int width, int height, const kiv::WsqTransformTable& table) {
  kiv::WsqGeometry g;
  kiv::ComputeSubbandGeometry(width, height, &g);
  kiv::WsqFilterBank bank;
  ASSERT_TRUE(kiv::BuildFilterBank(table, &bank));
  std::vector<uint8_t> scratchBlock(kiv::WaveletScratchBytes(width, height) + 16);
  kiv::WsqTransformScratch scratch = kiv::CarveWaveletScratch(scratchBlock.data(), width, height);
  std::mt19937 random(uint32_t(width * 1000 + height));
  std::uniform_real_distribution<double> value(-128.0, 128.0);
  std::vector<double> original(size_t(width) * height);
  for (double& v : original) v = value(random);
  std::vector<double> coefficients = original;
  kiv::AnalyzeImage(coefficients.data(), g, bank, &scratch);
  kiv::WsqSynthesisInput input;
  input.plane = coefficients.data();
  std::vector<double> plane(original.size());
  struct Output {
    std::vector<double>* plane;
    int width;
  } output{&plane, width};
  ASSERT_TRUE(kiv::SynthesizeRows(
      input, g, bank,
      [](void* context, int y, const double* row) {
        auto* o = static_cast<Output*>(context);
        std::copy(row, row + o->width, o->plane->begin() + std::ptrdiff_t(y) * o->width);
      },
      &output, nullptr));
  double worst = 0.0;
  for (size_t i = 0; i < plane.size(); ++i)
    worst = std::max(worst, std::fabs(plane[i] - original[i]));
  EXPECT_LT(worst, 1e-9) << width << "x" << height << " taps " << table.lowLength;
}

TEST(WsqTransform, AnalysisThenSynthesisIsTheIdentity) {
  const int sizes[][2] = {{1, 1},   {2, 3},  {5, 4},   {7, 29},   {16, 16},
                          {17, 17}, {29, 2}, {33, 65}, {101, 37}, {128, 131}};
  for (const auto& size : sizes) {
    RoundTripPlane(size[0], size[1], kiv::FbiTransformTable());
    RoundTripPlane(size[0], size[1], EvenTransformTable());
  }
}

// The analysis of pixels and of their normalised copy, with strips of several capacities: whole
// regions in the strip, and larger ones filtered in place with their columns copied out a band
// at a time (wide and narrow bands). Every way gives the coefficients of the whole-image strip,
// to the bit, except that the analysis of pixels leaves the uncoded lower-right quarter of the
// first split untouched.
TEST(WsqTransform, AnalysisGivesTheSameBitsWhateverTheStrip) {
  const int sizes[][2] = {{17, 17}, {40, 33}, {300, 140}, {389, 150}};
  for (const auto& size : sizes) {
    const int width = size[0];
    const int height = size[1];
    kiv::WsqGeometry g;
    kiv::ComputeSubbandGeometry(width, height, &g);
    const wsqtest::Image image = wsqtest::PatternImage(width, height, 7);
    double normalised[256];
    for (int v = 0; v < 256; ++v) normalised[v] = (double(v) - 117.25) / 1.03;
    for (const kiv::WsqTransformTable& table : {kiv::FbiTransformTable(), EvenTransformTable()}) {
      kiv::WsqFilterBank bank;
      ASSERT_TRUE(kiv::BuildFilterBank(table, &bank));
      std::vector<uint8_t> block(kiv::WaveletScratchBytes(width, height) + 16);
      const kiv::WsqTransformScratch whole = kiv::CarveWaveletScratch(block.data(), width, height);
      ASSERT_EQ(whole.stripCapacity, size_t(width) * height);  // every region fits
      std::vector<double> expected(size_t(width) * height);
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = normalised[image.pixels[i]];
      kiv::WsqTransformScratch scratch = whole;
      kiv::AnalyzeImage(expected.data(), g, bank, &scratch);
      for (size_t columns : {size_t(width), size_t(136), size_t(8)}) {
        for (bool fromPixels : {false, true}) {
          scratch = whole;
          scratch.stripCapacity = columns * size_t(height);
          const double untouched = -12345.5;
          std::vector<double> plane(expected.size(), untouched);
          std::vector<double> want = expected;
          if (fromPixels) {
            kiv::AnalyzePixels(image.pixels.data(), normalised, plane.data(), g, bank, &scratch);
            for (int k = 60; k < 64; ++k) {
              const kiv::WsqRect& s = g.subbands[k];
              for (int y = s.y; y < s.y + s.height; ++y) {
                for (int x = s.x; x < s.x + s.width; ++x) want[size_t(y) * width + x] = untouched;
              }
            }
          } else {
            for (size_t i = 0; i < plane.size(); ++i) plane[i] = normalised[image.pixels[i]];
            kiv::AnalyzeImage(plane.data(), g, bank, &scratch);
          }
          ASSERT_EQ(std::memcmp(plane.data(), want.data(), plane.size() * sizeof(double)), 0)
              << width << "x" << height << ", taps " << table.lowLength << ", strip of " << columns
              << " columns, " << (fromPixels ? "from the pixels" : "from the plane");
        }
      }
    }
  }
}

// Splits a stream into its segments as byte strings (SOB segments keep their coded data).
std::vector<std::vector<uint8_t>> Pieces(const std::vector<uint8_t>& stream) {
  std::vector<wsqtest::Segment> segments;
  EXPECT_TRUE(wsqtest::ListSegments(stream, &segments));
  std::vector<std::vector<uint8_t>> pieces;
  for (const wsqtest::Segment& s : segments) {
    size_t n = s.size + s.dataSize;
    pieces.emplace_back(stream.begin() + s.offset, stream.begin() + s.offset + n);
  }
  return pieces;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& pieces) {
  std::vector<uint8_t> out;
  for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> Comment(const std::string& text) {
  std::vector<uint8_t> c = {0xFF, 0xA8, uint8_t((text.size() + 2) >> 8), uint8_t(text.size() + 2)};
  for (char ch : text) c.push_back(uint8_t(ch));
  return c;
}

class WsqDecoderFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = wsqtest::PatternImage(203, 117, 5);
    stream_ = wsqtest::Encode(image_);
    ASSERT_FALSE(stream_.empty());
    reference_ = wsqtest::Decode(stream_);
    ASSERT_EQ(reference_.pixels.size(), image_.pixels.size());
  }
  // The altered stream decodes to exactly the reference decoding.
  void ExpectSameImage(const std::vector<uint8_t>& altered, const char* what) {
    int32_t rc = 0;
    wsqtest::Image decoded = wsqtest::Decode(altered, &rc);
    ASSERT_EQ(rc, 0) << what;
    EXPECT_EQ(decoded.width, image_.width) << what;
    EXPECT_EQ(decoded.height, image_.height) << what;
    EXPECT_EQ(decoded.pixels, reference_.pixels) << what;
  }
  wsqtest::Image image_;
  std::vector<uint8_t> stream_;
  wsqtest::Image reference_;
};

TEST_F(WsqDecoderFeatures, TablesAndCommentsInAnyOrder) {
  // Pieces: 0 SOI, 1 DTT, 2 DQT, 3 SOF, 4 DHT0, 5 SOB0, 6 DHT1, 7 SOB1, 8 SOB1, 9 EOI.
  std::vector<std::vector<uint8_t>> p = Pieces(stream_);
  ASSERT_EQ(p.size(), 10u);
  ExpectSameImage(Join({p[0], Comment("first"), p[3], p[2], Comment(""), p[1], p[4], p[6], p[5],
                        Comment("between"), p[7], p[8], Comment("last"), p[9]}),
                  "tables after the frame header, comments everywhere");
  // Both Huffman tables in one segment.
  std::vector<uint8_t> both = {0xFF, 0xA6};
  size_t length = (p[4].size() - 2) + (p[6].size() - 4);
  both.push_back(uint8_t(length >> 8));
  both.push_back(uint8_t(length));
  both.insert(both.end(), p[4].begin() + 4, p[4].end());
  both.insert(both.end(), p[6].begin() + 4, p[6].end());
  ExpectSameImage(Join({p[0], p[1], p[2], p[3], both, p[5], p[7], p[8], p[9]}),
                  "two tables in one DHT");
  // Table 1 defined first as a copy of table 0, then redefined before its blocks.
  std::vector<uint8_t> fake = p[4];
  fake[4] = 1;
  ExpectSameImage(Join({p[0], p[1], p[2], fake, p[3], p[4], p[5], p[6], p[7], p[8], p[9]}),
                  "redefined table");
  // A restart interval segment before the frame, and a probe through a comment.
  const std::vector<uint8_t> dri = {0xFF, 0xA7, 0x00, 0x04, 0x00, 0x00};
  std::vector<uint8_t> withDri =
      Join({p[0], Comment("x"), dri, p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
  ExpectSameImage(withDri, "restart interval 0");
}

TEST_F(WsqDecoderFeatures, RestartMarkersInsideBlocks) {
  for (uint32_t interval : {7u, 100u, 5000u}) {
    kiv::WsqEncodeSettings settings;
    settings.restartInterval = interval;
    std::vector<uint8_t> stream = EncodeWith(image_, settings);
    ASSERT_FALSE(stream.empty());
    if (interval < 5000) {
      bool sawRestart = false;
      for (size_t i = 0; i + 1 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] >= 0xB0 && stream[i + 1] <= 0xB7) sawRestart = true;
      }
      EXPECT_TRUE(sawRestart) << interval;
    }
    ExpectSameImage(stream, "restart markers");
  }
}

TEST_F(WsqDecoderFeatures, EvenLengthFiltersAndTheirUsualWrongLength) {
  kiv::WsqEncodeSettings settings;
  settings.transform = EvenTransformTable();
  std::vector<uint8_t> stream = EncodeWith(image_, settings);
  ASSERT_FALSE(stream.empty());
  std::vector<std::vector<uint8_t>> p = Pieces(stream);
  ASSERT_EQ(p[1][1], 0xA4);
  EXPECT_EQ(p[1].size(), 54u);  // 4 + 6 * (4 + 4) parameters, plus the marker
  int32_t rc = 0;
  wsqtest::Image decoded = wsqtest::Decode(stream, &rc);
  ASSERT_EQ(rc, 0);
  double psnr = wsqtest::Psnr(image_.pixels, decoded.pixels);
  EXPECT_GT(psnr, wsqtest::Psnr(image_.pixels, reference_.pixels) - 3.0);
  // Some writers put 58 in the length field whatever the filters: reading goes on after the taps.
  std::vector<uint8_t> patched = stream;
  patched[p[0].size() + 3] = 58;
  wsqtest::Image again = wsqtest::Decode(patched, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(again.pixels, decoded.pixels);
}

}  // namespace

namespace {

// A 64 x 64 stream whose only coded subband is subband 0 (2 x 2 coefficients), in one block
// coded with the table "0" = a run of 4 zeros, "10" = the index 1; data is the block's bytes.
std::vector<uint8_t> OneSubbandStream(const std::vector<uint8_t>& transformTable,
                                      const std::vector<uint8_t>& data) {
  std::vector<uint8_t> s;
  s.reserve(512 + transformTable.size() + data.size());
  s.insert(s.end(), {0xFF, 0xA0});
  s.insert(s.end(), transformTable.begin(), transformTable.end());
  s.insert(s.end(), {0xFF, 0xA5, 0x01, 0x85, 2, 0, 44, 0, 0, 100, 0, 0, 1});
  s.insert(s.end(), 63 * 6, 0);
  s.insert(s.end(), {0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, 0x00, 64, 0x00, 64, 0x00, 0x00, 0x80, 0x00,
                     0x00, 0x01, 0x00, 0x00, 0x00});
  s.insert(s.end(), {0xFF, 0xA6, 0x00, 21, 0, 1, 1});
  s.insert(s.end(), 14, 0);
  s.insert(s.end(), {4, 181});
  s.insert(s.end(), {0xFF, 0xA3, 0x00, 0x03, 0x00});
  s.insert(s.end(), data.begin(), data.end());
  s.insert(s.end(), {0xFF, 0xA1});
  return s;
}

}  // namespace

// The bits after a block's last coefficient are padding whatever their length and value; a
// block short of a coefficient is still an error.
TEST_F(WsqDecoderFeatures, PaddingAfterTheLastCoefficient) {
  const std::vector<uint8_t> dtt = Pieces(stream_)[1];
  ASSERT_EQ(dtt[1], 0xA4);
  const wsqtest::Image ones = wsqtest::Decode(OneSubbandStream(dtt, {0xAA}));   // 1 1 1 1
  const wsqtest::Image zeros = wsqtest::Decode(OneSubbandStream(dtt, {0x7F}));  // run of 4
  ASSERT_EQ(ones.width, 64);
  ASSERT_EQ(zeros.width, 64);
  ASSERT_NE(ones.pixels, zeros.pixels);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int32_t code;
    const wsqtest::Image* image;
  };
  const Case cases[] = {
      {"0 bits", {0xAA}, 0, &ones},
      {"7 bits", {0x7F}, 0, &zeros},
      {"8 bits", {0xAA, 0xFF, 0x00}, 0, &ones},
      {"16 bits", {0xAA, 0xFF, 0x00, 0xFF, 0x00}, 0, &ones},
      {"24 bits", {0xAA, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, 0, &ones},
      {"15 bits, a stuffed FF 00 after 7", {0x7F, 0xFF, 0x00}, 0, &zeros},
      {"16 bits of 0-bits", {0xAA, 0x00, 0x00}, 0, &ones},
      {"mixed bits", {0xAA, 0x5C, 0xFF, 0x00, 0x13}, 0, &ones},
      {"4 bits before a restart marker", {0xAF, 0xFF, 0xB0, 0xAF}, 0, &ones},
      {"12 bits before a restart marker", {0xAF, 0xFF, 0x00, 0xFF, 0xB0, 0xAF}, 0, &ones},
      {"one coefficient short", {0xAB}, kiv::kWsqBadCoefficientCount, nullptr},
      {"one coefficient short, then 8 bits",
       {0xAB, 0xFF, 0x00},
       kiv::kWsqBadCoefficientCount,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t code = 1;
    const wsqtest::Image decoded = wsqtest::Decode(OneSubbandStream(dtt, c.data), &code);
    EXPECT_EQ(code, c.code);
    if (c.image != nullptr) {
      EXPECT_EQ(decoded.pixels, c.image->pixels);
    }
  }
}
