// The encoder over sizes from the smallest the decomposition supports to odd large ones,
// images that need special cases (constant, nearly flat with outliers), its refusals (too
// small, a stream that would not fit, bad arguments) and its results under several threads.
#include <gtest/gtest.h>

#include <thread>

#include "support/allocation.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_encode_settings.h"
#include "wsq/codec/wsq_types.h"
#include "wsq/wsq_adapter.h"
#include "wsq_test_util.h"

namespace {

TEST(WsqEncoder, RoundTripsOverSizes) {
  const int sizes[][2] = {{32, 32},   {27, 60},   {61, 25},   {33, 47},   {64, 64}, {100, 37},
                          {255, 257}, {256, 256}, {388, 374}, {500, 500}, {513, 99}};
  for (const auto& size : sizes) {
    wsqtest::Image image = wsqtest::PatternImage(size[0], size[1], uint32_t(size[0] + size[1]));
    int32_t rc = 0;
    std::vector<uint8_t> stream = wsqtest::Encode(image, &rc);
    ASSERT_EQ(rc, 0) << size[0] << "x" << size[1];
    EXPECT_LE(stream.size(), image.pixels.size());
    int32_t length = 0;
    ASSERT_EQ(kiv::WsqStreamLength(stream.data(), stream.size(), &length), 0);
    EXPECT_EQ(size_t(length), stream.size());
    wsqtest::Image decoded = wsqtest::Decode(stream, &rc);
    ASSERT_EQ(rc, 0) << size[0] << "x" << size[1];
    EXPECT_EQ(decoded.width, size[0]);
    EXPECT_EQ(decoded.height, size[1]);
    // The pattern carries noise of +-15 grey levels, which 0.75 bpp does not keep.
    EXPECT_GT(wsqtest::Psnr(image.pixels, decoded.pixels), 18.0) << size[0] << "x" << size[1];
  }
}

TEST(WsqEncoder, RefusesSizesBelowTheDecomposition) {
  const int sizes[][2] = {{16, 100}, {100, 16}, {1, 1}, {0, 50}, {-3, 40}};
  for (const auto& size : sizes) {
    wsqtest::Image image{size[0], size[1], std::vector<uint8_t>(size_t(100 * 100), 90)};
    std::vector<uint8_t> destination(100 * 100, 0xA5);
    int32_t length = -7;
    EXPECT_EQ(kiv::WsqEncodeImage(destination.data(), 0.75f, image.pixels.data(), size[0], size[1],
                                  &length),
              kiv::kWsqImageTooSmall);
    EXPECT_EQ(length, -7);
  }
  EXPECT_EQ(kiv::kWsqMinimumEncodeSize, 17);
}

TEST(WsqEncoder, FailsWithoutWritingWhenTheStreamWouldNotFit) {
  // 17 x 17 is within the decomposition, but the tables alone exceed 289 bytes.
  const int sizes[][2] = {{17, 17}, {20, 30}, {24, 24}};
  for (const auto& size : sizes) {
    wsqtest::Image image = wsqtest::PatternImage(size[0], size[1], 1);
    std::vector<uint8_t> destination(image.pixels.size(), 0xA5);
    int32_t length = -7;
    EXPECT_EQ(kiv::WsqEncodeImage(destination.data(), 0.75f, image.pixels.data(), size[0], size[1],
                                  &length),
              kiv::kWsqStreamTooLong);
    EXPECT_EQ(length, -7);
    for (uint8_t b : destination) ASSERT_EQ(b, 0xA5);
  }
  // Pure noise at a high rate does not fit either.
  wsqtest::Image noise{200, 200, std::vector<uint8_t>(200 * 200)};
  uint32_t state = 7;
  for (uint8_t& p : noise.pixels) {
    state = state * 1664525u + 1013904223u;
    p = uint8_t(state >> 24);
  }
  uint8_t* stream = nullptr;
  size_t length = 0;
  EXPECT_EQ(kiv::WsqEncode(noise.pixels.data(), 200, 200, 12.0, &stream, &length),
            kiv::kWsqStreamTooLong);
  EXPECT_EQ(stream, nullptr);
}

TEST(WsqEncoder, ConstantAndNearlyFlatImages) {
  for (int value : {0, 77, 255}) {
    wsqtest::Image flat{120, 90, std::vector<uint8_t>(120 * 90, uint8_t(value))};
    std::vector<uint8_t> stream = wsqtest::Encode(flat);
    ASSERT_FALSE(stream.empty()) << value;
    wsqtest::Image decoded = wsqtest::Decode(stream);
    EXPECT_EQ(decoded.pixels, flat.pixels) << value;
  }
  // A flat image with a few outliers: the lowest subbands carry little energy, so every
  // variance is taken over the whole subband; the outliers must survive roughly.
  wsqtest::Image spots{256, 256, std::vector<uint8_t>(256 * 256, 128)};
  for (int i = 0; i < 8; ++i) spots.pixels[size_t(30 + 25 * i) * 256 + 40 + 20 * i] = 255;
  std::vector<uint8_t> stream = wsqtest::Encode(spots);
  ASSERT_FALSE(stream.empty());
  wsqtest::Image decoded = wsqtest::Decode(stream);
  ASSERT_EQ(decoded.pixels.size(), spots.pixels.size());
  EXPECT_GT(wsqtest::Psnr(spots.pixels, decoded.pixels), 35.0);
}

TEST(WsqEncoder, RefusesBadArguments) {
  wsqtest::Image image = wsqtest::PatternImage(64, 64, 2);
  std::vector<uint8_t> destination(64 * 64);
  int32_t length = 0;
  EXPECT_LT(kiv::WsqEncodeImage(destination.data(), 0.0f, image.pixels.data(), 64, 64, &length), 0);
  EXPECT_LT(kiv::WsqEncodeImage(destination.data(), -1.0f, image.pixels.data(), 64, 64, &length),
            0);
  EXPECT_LT(kiv::WsqEncodeImage(destination.data(), 0.75f, nullptr, 64, 64, &length), 0);
  EXPECT_LT(kiv::WsqEncodeImage(nullptr, 0.75f, image.pixels.data(), 64, 64, &length), 0);
  EXPECT_LT(kiv::WsqEncodeImage(destination.data(), 0.75f, image.pixels.data(), 64, 64, nullptr),
            0);
}

// Filters the encoder cannot build are refused with nothing handed over and nothing left behind.
TEST(WsqEncoder, RefusesUnusableFiltersWithoutLeaking) {
  wsqtest::Image image = wsqtest::PatternImage(64, 64, 2);
  kiv::WsqEncodeSettings undefined;
  undefined.transform.defined = false;
  kiv::WsqEncodeSettings mixedParity;
  mixedParity.transform.highLength = 8;
  for (const kiv::WsqEncodeSettings* settings : {&undefined, &mixedParity}) {
    const long live = kiv::LiveAllocations();
    uint8_t* stream = nullptr;
    size_t length = 0;
    EXPECT_EQ(
        kiv::WsqEncodeWithSettings(image.pixels.data(), 64, 64, 0.75, *settings, &stream, &length),
        kiv::kBadArgument);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(kiv::LiveAllocations(), live);
  }
}

TEST(WsqThreads, ConcurrentEncodesAndDecodesGiveTheSameBytes) {
  std::vector<wsqtest::Image> images;
  for (int i = 0; i < 6; ++i)
    images.push_back(wsqtest::PatternImage(150 + 37 * i, 120 + 23 * i, uint32_t(i)));
  images.push_back(wsqtest::TestVectorImage());
  std::vector<std::vector<uint8_t>> streams;
  std::vector<std::vector<uint8_t>> decodings;
  for (const auto& image : images) {
    streams.push_back(wsqtest::Encode(image));
    ASSERT_FALSE(streams.back().empty());
    decodings.push_back(wsqtest::Decode(streams.back()).pixels);
  }
  const int threads = 8;
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t]() {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < images.size(); ++i) {
          size_t k = (i + size_t(t)) % images.size();
          if (wsqtest::Encode(images[k]) != streams[k]) ++mismatches[t];
          if (wsqtest::Decode(streams[k]).pixels != decodings[k]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
