// The format's worked examples: scaled numbers, the transform table and frame header bytes,
// subband geometry for even and odd sizes, the Huffman table and coded bytes of a small block,
// and the end-to-end test vector stream.
#include <gtest/gtest.h>

#include <vector>

#include "wsq/codec/build_huffman_table.h"
#include "wsq/codec/byte_stream.h"
#include "wsq/codec/encode_block.h"
#include "wsq/codec/filter_bank.h"
#include "wsq/codec/read_segments.h"
#include "wsq/codec/scaled_numbers.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/write_segments.h"
#include "wsq_test_util.h"

namespace {

TEST(WsqScaledNumbers, PickTheExponentThatKeepsTheMostDigits) {
  struct Case {
    double value;
    uint32_t exponent;
    uint32_t mantissa;
  };
  const Case cases[] = {{171.2345, 2, 17123}, {1.2890625, 4, 12891}, {0.0123, 6, 12300},
                        {0.0, 0, 0},          {65534.9, 0, 65535},   {4.4698, 4, 44698}};
  for (const Case& c : cases) {
    kiv::ScaledNumber s = kiv::ToScaled16(c.value);
    EXPECT_EQ(s.exponent, c.exponent) << c.value;
    EXPECT_EQ(s.mantissa, c.mantissa) << c.value;
  }
  EXPECT_DOUBLE_EQ(kiv::ScaledValue(2, 17123), 171.23);
  EXPECT_EQ(kiv::ScaledValue(255, 0), 0.0);
  EXPECT_GT(kiv::ScaledValue(255, 65535), 0.0);  // every exponent decodes to a finite value
}

TEST(WsqSegments, TransformTableBytes) {
  std::vector<uint8_t> bytes(60);
  kiv::ByteWriter w{bytes.data(), bytes.size()};
  kiv::WriteTransformTable(&w, kiv::FbiTransformTable());
  ASSERT_FALSE(w.failed);
  ASSERT_EQ(w.position, 60u);
  const std::vector<uint8_t> expected = {
      0xFF, 0xA4, 0x00, 0x3A, 0x09, 0x07, 0x00, 0x09, 0x32, 0xD3, 0x26, 0x37, 0x00, 0x0A, 0xE0,
      0xF3, 0x1B, 0x0C, 0x01, 0x0A, 0x41, 0xEF, 0xF1, 0xCC, 0x01, 0x0B, 0x8E, 0x27, 0x65, 0x46,
      0x00, 0x0B, 0xE1, 0x79, 0xA4, 0x6F, 0x00, 0x09, 0x2E, 0xFF, 0x55, 0xF0, 0x01, 0x0A, 0xF9,
      0x33, 0xD1, 0x6C, 0x01, 0x0B, 0xF2, 0x87, 0x1F, 0xC1, 0x00, 0x0A, 0x26, 0x77, 0xDA, 0x1A};
  EXPECT_EQ(bytes, expected);
  // Read back: the full symmetric filters.
  kiv::ByteReader r{bytes.data() + 2, bytes.size() - 2};
  kiv::WsqTransformTable t;
  ASSERT_EQ(kiv::ReadTransformTable(&r, &t), 0);
  EXPECT_EQ(t.lowLength, 9);
  EXPECT_EQ(t.highLength, 7);
  EXPECT_NEAR(t.low[0], 0.03782845551, 1e-9);
  EXPECT_NEAR(t.low[6], -0.11062440442, 1e-9);
  EXPECT_NEAR(t.high[3], 0.78848561640, 1e-9);
  EXPECT_NEAR(t.high[1], -0.04068941761, 1e-9);
}

TEST(WsqSegments, FrameHeaderBytes) {
  kiv::WsqFrameHeader h;
  h.width = 500;
  h.height = 500;
  h.shift = 171.2345;
  h.scale = 165.2345 / 128.0;
  std::vector<uint8_t> bytes(19);
  kiv::ByteWriter w{bytes.data(), bytes.size()};
  kiv::WriteFrameHeader(&w, h);
  const std::vector<uint8_t> expected = {0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, 0x01, 0xF4, 0x01, 0xF4,
                                         0x02, 0x42, 0xE3, 0x04, 0x32, 0x6D, 0x00, 0x00, 0x00};
  EXPECT_EQ(bytes, expected);
  // One byte short: the writer refuses instead of writing past its buffer.
  std::vector<uint8_t> small(18, 0xEE);
  kiv::ByteWriter tight{small.data(), small.size()};
  kiv::WriteFrameHeader(&tight, h);
  EXPECT_TRUE(tight.failed);
}

struct GeometryCase {
  int width;
  int height;
  int index;
  bool region;
  int x, y, w, h;
};

TEST(WsqGeometry, RegionsAndSubbandsForEvenAndOddSizes) {
  const GeometryCase cases[] = {
      {500, 500, 6, true, 125, 0, 62, 63},       {500, 500, 9, true, 187, 63, 63, 62},
      {500, 500, 19, true, 0, 0, 32, 32},        {500, 500, 4, false, 32, 0, 31, 32},
      {500, 500, 24, false, 218, 0, 32, 32},     {500, 500, 46, false, 32, 218, 31, 32},
      {500, 500, 51, false, 125, 125, 125, 125}, {500, 500, 59, false, 125, 375, 125, 125},
      {545, 622, 5, true, 0, 156, 137, 155},     {545, 622, 10, true, 0, 156, 69, 77},
      {545, 622, 12, true, 0, 233, 69, 78},      {545, 622, 19, true, 0, 0, 35, 39},
      {545, 622, 1, false, 18, 0, 17, 20},       {545, 622, 3, false, 18, 20, 17, 19},
      {545, 622, 37, false, 0, 195, 35, 38},     {545, 622, 41, false, 69, 195, 34, 38},
      {545, 622, 51, false, 137, 156, 136, 155}, {545, 622, 58, false, 0, 466, 137, 156},
  };
  for (const GeometryCase& c : cases) {
    kiv::WsqGeometry g;
    kiv::ComputeSubbandGeometry(c.width, c.height, &g);
    const kiv::WsqRect& r = c.region ? g.regions[c.index] : g.subbands[c.index];
    EXPECT_EQ(r.x, c.x) << c.width << "x" << c.height << " " << c.index;
    EXPECT_EQ(r.y, c.y) << c.width << "x" << c.height << " " << c.index;
    EXPECT_EQ(r.width, c.w) << c.width << "x" << c.height << " " << c.index;
    EXPECT_EQ(r.height, c.h) << c.width << "x" << c.height << " " << c.index;
  }
}

TEST(WsqGeometry, SubbandsTileTheImage) {
  const int sizes[][2] = {{1, 1}, {17, 17}, {33, 19}, {388, 374}, {545, 622}, {1601, 977}};
  for (const auto& size : sizes) {
    kiv::WsqGeometry g;
    kiv::ComputeSubbandGeometry(size[0], size[1], &g);
    std::vector<int> cover(size_t(size[0]) * size[1], 0);
    for (int k = 0; k < kiv::kWsqSubbandCount; ++k) {
      const kiv::WsqRect& s = g.subbands[k];
      for (int y = s.y; y < s.y + s.height; ++y) {
        for (int x = s.x; x < s.x + s.width; ++x) ++cover[size_t(y) * size[0] + x];
      }
    }
    for (int c : cover) ASSERT_EQ(c, 1) << size[0] << "x" << size[1];
  }
}

TEST(WsqHuffman, SmallBlockTableAndCodedBytes) {
  // Indices 0 0 0 0 0 2 0 -1 -1 0 0 0 0: symbols 5, 182, 1, 179, 179, 4.
  const std::vector<int32_t> indices = {0, 0, 0, 0, 0, 2, 0, -1, -1, 0, 0, 0, 0};
  std::vector<uint32_t> symbols(indices.size());
  kiv::BlockSymbols block(symbols.data(), 0);
  block.Add(indices.data(), indices.size());
  symbols.resize(block.Finish());
  EXPECT_EQ(symbols, (std::vector<uint32_t>{5, 182, 1, 179, 179, 4}));
  uint64_t counts[256] = {};
  kiv::CountBlockSymbols(symbols.data(), symbols.size(), counts);
  EXPECT_EQ(counts[179], 2u);
  EXPECT_EQ(counts[5] + counts[182] + counts[1] + counts[4], 4u);
  kiv::WsqHuffmanTable table;
  kiv::BuildHuffmanTable(counts, &table);
  std::vector<uint8_t> dht(24);
  kiv::ByteWriter w{dht.data(), dht.size()};
  kiv::WriteHuffmanTable(&w, 0, table);
  const std::vector<uint8_t> expectedDht = {0xFF, 0xA6, 0x00, 0x18, 0x00, 0x00, 0x02, 0x03, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x01, 0xB3, 0x04, 0x05, 0xB6};
  dht.resize(w.position);
  EXPECT_EQ(dht, std::vector<uint8_t>(expectedDht.begin(), expectedDht.begin() + 24));
  uint16_t code[256];
  uint8_t length[256];
  kiv::AssignHuffmanCodes(table, code, length);
  std::vector<uint8_t> data(8);
  kiv::ByteWriter dw{data.data(), data.size()};
  kiv::WriteCodedBlock(symbols.data(), symbols.size(), code, length, &dw);
  data.resize(dw.position);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xB8, 0x59}));
}

TEST(WsqHuffman, LengthsBeyondSixteenBitsAreFoldedBack) {
  // Fibonacci-like counts give a very deep tree.
  uint64_t counts[256] = {};
  uint64_t a = 1;
  uint64_t b = 1;
  for (int s = 1; s <= 40; ++s) {
    counts[s] = a;
    uint64_t c = a + b;
    a = b;
    b = c;
  }
  kiv::WsqHuffmanTable table;
  kiv::BuildHuffmanTable(counts, &table);
  EXPECT_EQ(table.valueCount, 40);
  int total = 0;
  uint32_t kraft = 0;  // sum of 2^(16 - length): must leave room, so no code is all ones
  for (int l = 1; l <= 16; ++l) {
    total += table.counts[l];
    kraft += uint32_t(table.counts[l]) << (16 - l);
  }
  EXPECT_EQ(total, 40);
  EXPECT_LT(kraft, 65536u);
  uint16_t code[256];
  uint8_t length[256];
  kiv::AssignHuffmanCodes(table, code, length);
  for (int s = 1; s <= 40; ++s) {
    ASSERT_GT(length[s], 0);
    EXPECT_NE(code[s], (1u << length[s]) - 1) << "all-ones code for " << s;
  }
}

TEST(WsqTestVector, StreamMatchesThePublishedOne) {
  wsqtest::Image image = wsqtest::TestVectorImage();
  uint64_t sum = 0;
  for (uint8_t p : image.pixels) sum += p;
  ASSERT_EQ(sum, 11516595u);
  ASSERT_EQ(wsqtest::Md5Hex(image.pixels), "f8a040466fa988b341e9955bbfccc021");
  std::vector<uint8_t> stream = wsqtest::Encode(image);
  ASSERT_EQ(stream.size(), 7082u);
  EXPECT_EQ(wsqtest::Md5Hex(stream), "5e6df66fd5bc698f995b43b03d9f606b");
  const std::vector<uint8_t> sof = {0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, 0x01, 0x18, 0x01, 0x40,
                                    0x02, 0x32, 0x35, 0x04, 0x24, 0xC9, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 453, stream.begin() + 472), sof);
}

}  // namespace
