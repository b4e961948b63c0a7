// Measuring WSQ streams in untrusted bytes: the walk over the marker segments, the scan for the
// first FF A1 pair where the walk cannot follow the stream, and the bytes available. Every
// buffer is a heap block of exactly the bytes available.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testkit/byte_fields.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

using kivtest::Bytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A segment: marker FF code, the length field (the payload's size + 2 unless given) and the
// payload.
Bytes Segment(uint8_t code, const Bytes& payload, int lengthField = -1) {
  const size_t length = lengthField >= 0 ? size_t(lengthField) : payload.size() + 2;
  Bytes out(4 + payload.size());
  out[0] = 0xFF;
  out[1] = code;
  out[2] = uint8_t(length >> 8);
  out[3] = uint8_t(length);
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}

// A transform table of 9 + 7 taps (5 + 4 stored, 6 bytes each, all zero) whose length field
// says lengthField.
Bytes TransformTable(int lengthField) {
  Bytes payload = {9, 7};
  payload.insert(payload.end(), 9 * 6, 0x00);
  return Segment(0xA4, payload, lengthField);
}

const Bytes kSoi = {0xFF, 0xA0};
const Bytes kEoi = {0xFF, 0xA1};

int32_t Measure(const Bytes& bytes, size_t available, int32_t* length) {
  Bytes exact(bytes.begin(), bytes.begin() + available);  // exact-size heap copy
  return WsqStreamLength(exact.empty() ? nullptr : exact.data(), exact.size(), length);
}

TEST(WsqStreamLength, WalksTheMarkerSegments) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;
    int32_t length;  // when code is 0
  };
  Bytes quantization(387, 0x00);
  quantization[100] = 0xFF;  // a bin width of 6.5441: exponent 4, mantissa FF A1
  quantization[101] = 0xA1;
  const Bytes frame = {0x00, 0xFF, 0xA1, 0x00, 0x00, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // FF A1 after the transform table's taps, inside a comment, when the taps are counted; a
  // reading by the length field (62) would land on an FF A1 of its own.
  const Bytes hiddenComment = {0xFF, 0xA8, 0x00, 0x04, 0xFF, 0xA1};
  const std::vector<Case> cases = {
      {"empty", {}, kWsqNoStartOfImage, 0},
      {"one byte", {0xFF}, kWsqNoStartOfImage, 0},
      {"starts with end of image", {0xFF, 0xA1, 0xFF, 0xA1}, kWsqNoStartOfImage, 0},
      {"wrong second byte", {0xFF, 0xA2, 0xFF, 0xA1}, kWsqNoStartOfImage, 0},
      {"start of image only", kSoi, kWsqNoEndOfImage, 0},
      {"shortest stream", Concat({kSoi, kEoi}), kOk, 4},
      {"end marker cut in half", {0xFF, 0xA0, 0x00, 0xFF}, kWsqNoEndOfImage, 0},
      {"bytes after the end are ignored", Concat({kSoi, kEoi, {0xFF, 0xA1}}), kOk, 4},
      {"FF A1 in a comment", Concat({kSoi, Segment(0xA8, {0xFF, 0xA1, 0x00}), kEoi}), kOk, 11},
      {"FF A1 in a quantization table", Concat({kSoi, Segment(0xA5, quantization), kEoi}), kOk,
       2 + 391 + 2},
      {"FF A1 in a frame header (white FF, height A1xx)",
       Concat({kSoi, Segment(0xA2, frame), kEoi}), kOk, 2 + 19 + 2},
      {"transform table read by its tap counts",
       Concat({kSoi, TransformTable(62), hiddenComment, kEoi}), kOk, 2 + 60 + 6 + 2},
      {"coded data: stuffed FF 00 and restart markers do not end a block",
       Concat({kSoi,
               Segment(0xA3, {0x00}),
               {0x12, 0xFF, 0x00, 0xA1, 0xFF, 0xB0, 0xFF, 0xB7, 0x34},
               kEoi}),
       kOk, 2 + 5 + 9 + 2},
      {"coded data ends at the next marker",
       Concat({kSoi,
               Segment(0xA3, {0x00}),
               {0x56},
               Segment(0xA6, {0xFF, 0xA1}),
               Segment(0xA3, {0x01}),
               {0x78},
               kEoi}),
       kOk, 2 + 5 + 1 + 6 + 5 + 1 + 2},
      // Where the walk cannot follow the stream, the first FF A1 pair ends it.
      {"unknown marker", Concat({kSoi, {0xFF, 0xA9, 0x00, 0xFF, 0xA1}, kEoi}), kOk, 7},
      {"fill byte before the end marker", {0xFF, 0xA0, 0xFF, 0xFF, 0xA1}, kOk, 5},
      {"segment runs past the bytes", Concat({kSoi, {0xFF, 0xA8, 0x00, 0x10, 0xFF, 0xA1}}), kOk, 8},
      {"coded data without an end", Concat({kSoi, Segment(0xA3, {0x00}), {0x12, 0x34}}),
       kWsqNoEndOfImage, 0},
      {"A1 without FF", {0xFF, 0xA0, 0xA1, 0xA1, 0x00}, kWsqNoEndOfImage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t length = -7;
    EXPECT_EQ(Measure(c.bytes, c.bytes.size(), &length), c.code);
    EXPECT_EQ(length, c.code == kOk ? c.length : -7);  // not written on failure
  }
}

// The filters the decoder will meet: the longest pair of any transform table on the walk, and
// the longest a table can name when the stream cannot be walked.
TEST(WsqStreamLength, NotesTheLongestFilters) {
  Bytes longFilters = {255, 255};
  longFilters.insert(longFilters.end(), 256 * 6, 0x00);
  struct Case {
    const char* what;
    Bytes bytes;
    int filterTaps;
  };
  const std::vector<Case> cases = {
      {"no transform table", Concat({kSoi, kEoi}), 0},
      {"9 + 7 taps", Concat({kSoi, TransformTable(58), kEoi}), 16},
      {"a later table of 255 + 255 taps",
       Concat({kSoi,
               TransformTable(58),
               Segment(0xA3, {0x00}),
               {0x12},
               Segment(0xA4, longFilters),
               Segment(0xA3, {0x00}),
               {0x34},
               kEoi}),
       510},
      {"not walked", Concat({kSoi, TransformTable(58), {0xFF, 0xFF}, kEoi}), 510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WsqStreamShape shape;
    ASSERT_EQ(WsqMeasureStream(c.bytes.data(), c.bytes.size(), &shape), kOk);
    EXPECT_EQ(size_t(shape.length), c.bytes.size());
    EXPECT_EQ(shape.filterTaps, c.filterTaps);
  }
}

TEST(WsqStreamLength, StopsAtTheBytesAvailableEvenInsideALongerBuffer) {
  const Bytes bytes = Concat({kSoi, Segment(0xA8, {0x01}), kEoi});
  for (size_t available = 0; available < bytes.size(); ++available) {
    SCOPED_TRACE(available);
    int32_t length = -7;
    EXPECT_NE(Measure(bytes, available, &length), kOk);
    EXPECT_EQ(length, -7);
  }
  int32_t length = 0;
  EXPECT_EQ(Measure(bytes, bytes.size(), &length), kOk);
  EXPECT_EQ(length, 9);
}

// The end lies as far out as the bytes go: 1 MiB and more of comments (whose FF A1 pairs the
// walk passes over), or of bytes the walk cannot read, before the end marker.
TEST(WsqStreamLength, EndsFarOutAreFound) {
  Bytes comments = kSoi;
  Bytes filler(65533, 0x00);
  for (size_t i = 0; i + 1 < filler.size(); i += 2) {
    filler[i] = 0xFF;
    filler[i + 1] = 0xA1;
  }
  for (int i = 0; i < 17; ++i) comments = Concat({comments, Segment(0xA8, filler)});
  comments = Concat({comments, kEoi});
  Bytes unreadable(0x100000 + 1, 0x00);
  unreadable[0] = 0xFF;
  unreadable[1] = 0xA0;
  unreadable.insert(unreadable.end(), {0xFF, 0xA1});
  for (const Bytes* bytes : {&comments, &unreadable}) {
    int32_t length = 0;
    EXPECT_EQ(Measure(*bytes, bytes->size(), &length), kOk);
    EXPECT_EQ(size_t(length), bytes->size());
  }
}

TEST(WsqStreamLength, ScansBuffersOfFFBytesToTheirEnd) {
  // Many FF bytes without A1: every one is a candidate, none ends the stream.
  for (size_t size : {size_t{3}, size_t{17}, size_t{4096}}) {
    Bytes bytes(size, 0xFF);
    bytes[1] = 0xA0;
    int32_t length = 0;
    EXPECT_EQ(Measure(bytes, bytes.size(), &length), kWsqNoEndOfImage);
    bytes.back() = 0xA1;
    EXPECT_EQ(Measure(bytes, bytes.size(), &length), size >= 4 ? kOk : kWsqNoEndOfImage);
  }
}

}  // namespace
}  // namespace kiv
