// Measuring WSQ streams in untrusted bytes: start marker, first end marker, the scan limit and
// the bytes available. Every buffer is a heap block of exactly the bytes available.
#include <gtest/gtest.h>

#include <vector>

#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(WsqStreamLength, MarkersAndAvailableBytes) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;
    int32_t length;
  };
  const Case cases[] = {
      {"empty", {}, kWsqNoStartOfImage, 0},
      {"one byte", {0xFF}, kWsqNoStartOfImage, 0},
      {"starts with end of image", {0xFF, 0xA1, 0xFF, 0xA1}, kWsqNoStartOfImage, 0},
      {"wrong second byte", {0xFF, 0xA2, 0xFF, 0xA1}, kWsqNoStartOfImage, 0},
      {"start of image only", {0xFF, 0xA0}, kWsqNoEndOfImage, 0},
      {"shortest stream", {0xFF, 0xA0, 0xFF, 0xA1}, 0, 4},
      {"end marker cut in half", {0xFF, 0xA0, 0x00, 0xFF}, kWsqNoEndOfImage, 0},
      {"first end marker ends the stream", {0xFF, 0xA0, 1, 0xFF, 0xA1, 0xFF, 0xA1}, 0, 5},
      {"bytes after the end are ignored", {0xFF, 0xA0, 0xFF, 0xA1, 0xFF}, 0, 4},
      {"FF FF A1", {0xFF, 0xA0, 0xFF, 0xFF, 0xA1}, 0, 5},
      {"A1 without FF", {0xFF, 0xA0, 0xA1, 0xA1, 0x00}, kWsqNoEndOfImage, 0},
      {"marker segments are not walked",
       {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x05, 0xFF, 0xA1, 0x00, 0xFF, 0xA1},
       0,
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes exact = c.bytes;  // exact-size heap copy
    int32_t length = -7;
    EXPECT_EQ(WsqStreamLength(exact.empty() ? nullptr : exact.data(), exact.size(), &length),
              c.code);
    EXPECT_EQ(length, c.code == 0 ? c.length : -7);  // not written on failure
  }
}

TEST(WsqStreamLength, StopsAtTheBytesAvailableEvenInsideALongerBuffer) {
  const Bytes bytes = {0xFF, 0xA0, 0x00, 0xFF, 0xA1};
  int32_t length = 0;
  EXPECT_EQ(WsqStreamLength(bytes.data(), 4, &length), kWsqNoEndOfImage);
  EXPECT_EQ(WsqStreamLength(bytes.data(), 5, &length), 0);
  EXPECT_EQ(length, 5);
}

TEST(WsqStreamLength, EndMarkerMustCompleteWithinTheScanLimit) {
  struct Case {
    size_t markerEnd;  // offset of the A1 byte
    int32_t code;
  };
  const Case cases[] = {{0xFFFFF, 0}, {0x100000, kWsqNoEndOfImage}, {0x100001, kWsqNoEndOfImage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markerEnd);
    Bytes bytes(c.markerEnd + 1, 0x00);
    bytes[0] = 0xFF;
    bytes[1] = 0xA0;
    bytes[c.markerEnd - 1] = 0xFF;
    bytes[c.markerEnd] = 0xA1;
    int32_t length = 0;
    EXPECT_EQ(WsqStreamLength(bytes.data(), bytes.size(), &length), c.code);
    if (c.code == 0) {
      EXPECT_EQ(length, 0x100000);
    }
  }
}

TEST(WsqStreamLength, ScansBuffersOfFFBytesToTheirEnd) {
  // Many FF bytes without A1: every one is a candidate, none ends the stream.
  for (size_t size : {size_t{3}, size_t{17}, size_t{4096}}) {
    Bytes bytes(size, 0xFF);
    bytes[1] = 0xA0;
    int32_t length = 0;
    EXPECT_EQ(WsqStreamLength(bytes.data(), bytes.size(), &length), kWsqNoEndOfImage);
    bytes.back() = 0xA1;
    EXPECT_EQ(WsqStreamLength(bytes.data(), bytes.size(), &length), size >= 4 ? kOk : kWsqNoEndOfImage);
  }
}

}  // namespace
}  // namespace kiv
