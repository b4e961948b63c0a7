// Streams whose indices reach beyond 16 bits: a flat image with a few lone dark and bright
// pixels, whose coefficients in the nearly empty subbands are many bins wide. The decoder holds
// the sequence in 16 bits an index until such an index comes, then in 32; the pixels are those
// the 32-bit sequence gave (recorded), whether the first wide index is the block's first or
// comes after others.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/test_data.h"
#include "wsq/codec/wsq_codec.h"

namespace {

TEST(WsqWideIndices, DecodeToThePixelsOfThe32BitSequence) {
  const struct {
    int spots;
    double bitrate;
    uint64_t pixels;  // FNV-1a of the decoded image
  } kCases[] = {{1, 1.0, 0xf98fbcc085b62325u}, {4, 4.0, 0xb9fde50f8fde51e6u}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.spots);
    const int w = 256, h = 256;
    std::vector<uint8_t> image(size_t(w) * h, 128);
    for (int i = 0; i < c.spots; ++i) image[size_t(30 + 3 * i) * w + 40 + 2 * i] = i % 2 ? 255 : 0;
    uint8_t* stream = nullptr;
    size_t length = 0;
    ASSERT_EQ(kiv::WsqEncode(image.data(), w, h, c.bitrate, &stream, &length), kiv::kOk);
    uint8_t* pixels = nullptr;
    int dw = 0, dh = 0;
    const kiv::Status status = kiv::WsqDecode(stream, length, SIZE_MAX, &pixels, &dw, &dh);
    kiv::WsqRelease(stream);
    ASSERT_EQ(status, kiv::kOk);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    EXPECT_EQ(kivtest::Fnv1a64(pixels, size_t(w) * h), c.pixels);
    kiv::WsqRelease(pixels);
  }
}

}  // namespace
