// The encoder writing into the caller's memory: the bytes of the encoder's own buffer, and a
// destination too short for the stream left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "support/allocation.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq_test_util.h"

namespace {

TEST(WsqEncodeInto, WritesTheStreamOfWsqEncodeAndNothingWhenItDoesNotFit) {
  const wsqtest::Image image = wsqtest::PatternImage(100, 37, 5);
  uint8_t* own = nullptr;
  size_t ownLength = 0;
  ASSERT_EQ(kiv::WsqEncode(image.pixels.data(), image.width, image.height, 0.75, &own, &ownLength),
            kiv::kOk);
  const std::vector<uint8_t> expected(own, own + ownLength);
  kiv::WsqRelease(own);

  for (size_t capacity : {ownLength, ownLength - 1, image.pixels.size()}) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> destination(capacity, 0xA5);
    size_t length = 7;
    const long live = kiv::LiveAllocations();
    const kiv::Status status = kiv::WsqEncodeInto(image.pixels.data(), image.width, image.height,
                                                  0.75, destination.data(), capacity, &length);
    EXPECT_EQ(kiv::LiveAllocations(), live);
    if (capacity < ownLength) {
      EXPECT_EQ(status, kiv::kWsqStreamTooLong);
      EXPECT_EQ(length, 7u);
      EXPECT_EQ(destination, std::vector<uint8_t>(capacity, 0xA5));
    } else {
      ASSERT_EQ(status, kiv::kOk);
      ASSERT_EQ(length, ownLength);
      EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + length), expected);
    }
  }
}

}  // namespace
