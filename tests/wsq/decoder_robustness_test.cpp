// Untrusted streams: every truncation, flipped bytes, wrong segment lengths, absurd frame sizes,
// bad Huffman tables and codes that run off the data all end in a negative code without
// writing the destination, and no frame header alone can make the decoder allocate.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/allocation.h"
#include "testkit/allocation_failures.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_types.h"
#include "wsq/wsq_adapter.h"
#include "wsq_test_util.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

// Decodes into a destination of capacity bytes; checks it is untouched on failure.
int32_t DecodeChecked(const std::vector<uint8_t>& stream, size_t capacity) {
  std::vector<uint8_t> destination(capacity, kUntouched);
  // Exactly the given bytes, in a buffer of their own, so that any read past them is caught.
  std::vector<uint8_t> copy(stream);
  int32_t w = -7;
  int32_t h = -7;
  int32_t rc =
      kiv::WsqDecodeImage(destination.data(), destination.size(), copy.data(), copy.size(), &w, &h);
  if (rc != 0) {
    EXPECT_LT(rc, 0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    for (uint8_t b : destination) {
      if (b != kUntouched) {
        ADD_FAILURE() << "destination written on failure";
        break;
      }
    }
  }
  return rc;
}

class WsqBadStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = wsqtest::PatternImage(64, 48, 3);
    stream_ = wsqtest::Encode(image_);
    ASSERT_FALSE(stream_.empty());
    ASSERT_TRUE(wsqtest::ListSegments(stream_, &segments_));
  }
  size_t Offset(uint8_t marker, int nth = 0) const {
    for (const auto& s : segments_) {
      if (s.marker == marker && nth-- == 0) return s.offset;
    }
    ADD_FAILURE() << "no segment " << int(marker);
    return 0;
  }
  wsqtest::Image image_;
  std::vector<uint8_t> stream_;
  std::vector<wsqtest::Segment> segments_;
};

TEST_F(WsqBadStreams, EveryTruncationFails) {
  for (size_t n = 0; n < stream_.size(); ++n) {
    std::vector<uint8_t> cut(stream_.begin(), stream_.begin() + n);
    EXPECT_LT(DecodeChecked(cut, image_.pixels.size()), 0) << "length " << n;
    int32_t w = 0;
    int32_t h = 0;
    int32_t probe = kiv::WsqProbeSize(cut.data(), cut.size(), &w, &h);
    if (n < Offset(0xA2) + 19) {
      EXPECT_LT(probe, 0) << n;
    }
  }
  EXPECT_EQ(DecodeChecked(stream_, image_.pixels.size()), 0);
}

TEST_F(WsqBadStreams, FlippedBytesNeverCrash) {
  // Every byte, three ways; a flip may still give a decodable stream, but never a crash, an
  // out-of-bounds read (the sanitizer builds catch those) or a size the probe did not report.
  const uint8_t flips[] = {0x01, 0x80, 0xFF};
  for (size_t i = 0; i < stream_.size(); ++i) {
    for (uint8_t flip : flips) {
      std::vector<uint8_t> bad = stream_;
      bad[i] ^= flip;
      int32_t pw = 0;
      int32_t ph = 0;
      bool probed = kiv::WsqProbeSize(bad.data(), bad.size(), &pw, &ph) == 0;
      std::vector<uint8_t> out(image_.pixels.size() * 4);
      int32_t w = 0;
      int32_t h = 0;
      int32_t rc = kiv::WsqDecodeImage(out.data(), out.size(), bad.data(), bad.size(), &w, &h);
      if (rc == 0) {
        ASSERT_TRUE(probed) << i;
        EXPECT_EQ(w, pw) << i;
        EXPECT_EQ(h, ph) << i;
      } else {
        EXPECT_LT(rc, 0);
      }
    }
  }
}

struct Patch {
  const char* what;
  uint8_t marker;  // segment to patch
  int nth;
  size_t at;  // offset inside the segment
  std::vector<uint8_t> bytes;
  int32_t expected;  // 0: any negative code
};

TEST_F(WsqBadStreams, WrongLengthsAndBadTables) {
  const Patch patches[] = {
      {"SOF length 16", 0xA2, 0, 3, {16}, kiv::kWsqBadSegmentLength},
      {"SOF length 18", 0xA2, 0, 3, {18}, kiv::kWsqBadSegmentLength},
      {"DQT length 388", 0xA5, 0, 3, {0x84}, kiv::kWsqBadSegmentLength},
      {"SOB length 4", 0xA3, 0, 3, {4}, kiv::kWsqBadSegmentLength},
      {"SOB length 1", 0xA3, 1, 3, {1}, kiv::kWsqBadSegmentLength},
      {"SOB names table 8", 0xA3, 0, 4, {8}, kiv::kWsqBadTable},
      {"SOB names undefined table 5", 0xA3, 2, 4, {5}, kiv::kWsqMissingTable},
      {"DHT table id 8", 0xA6, 0, 4, {8}, kiv::kWsqBadTable},
      {"DHT three codes of one bit", 0xA6, 0, 5, {3}, kiv::kWsqBadTable},
      {"DHT more values than the segment", 0xA6, 1, 5 + 15, {200}, 0},
      {"DHT length past the end", 0xA6, 0, 2, {0xFF, 0xF0}, kiv::kWsqTruncated},
      {"DTT no low-pass taps", 0xA4, 0, 4, {0}, kiv::kWsqBadTable},
      {"DTT mixed parities", 0xA4, 0, 4, {8}, kiv::kWsqBadTable},
      {"marker byte not FF", 0xA5, 0, 0, {0xFE}, kiv::kWsqBadMarker},
      {"unknown marker before the frame", 0xA5, 0, 1, {0xC0}, kiv::kWsqBadMarker},
      {"second start of image", 0xA6, 0, 1, {0xA0}, kiv::kWsqBadMarker},
      {"zero width", 0xA2, 0, 8, {0, 0}, kiv::kWsqBadTable},
      {"wider frame than the coded data", 0xA2, 0, 8, {0, 65}, kiv::kWsqBadCoefficientCount},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = stream_;
    size_t at = Offset(p.marker, p.nth) + p.at;
    for (size_t i = 0; i < p.bytes.size(); ++i) bad[at + i] = p.bytes[i];
    int32_t rc = DecodeChecked(bad, image_.pixels.size() * 2);
    if (p.expected != 0) {
      EXPECT_EQ(rc, p.expected) << p.what;
    } else {
      EXPECT_LT(rc, 0) << p.what;
    }
  }
}

TEST_F(WsqBadStreams, CodesThatRunOffTheData) {
  // Block 1's data replaced by bytes that hold no code of table 0 the way they are cut, or an
  // escape cut short by the next marker.
  size_t sob = Offset(0xA3, 0) + 5;
  size_t next = Offset(0xA6, 1);
  ASSERT_GT(next, sob + 2);
  const std::vector<std::vector<uint8_t>> bodies = {
      {},                                    // no data at all: too few indices
      {0x00},                                // a few symbols, then the marker
      {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},  // all ones: padding longer than a byte
  };
  for (const auto& body : bodies) {
    std::vector<uint8_t> bad(stream_.begin(), stream_.begin() + sob);
    bad.insert(bad.end(), body.begin(), body.end());
    bad.insert(bad.end(), stream_.begin() + next, stream_.end());
    EXPECT_LT(DecodeChecked(bad, image_.pixels.size()), 0) << body.size();
  }
  // Coded data that never meets a marker.
  std::vector<uint8_t> open(stream_.begin(), stream_.begin() + next);
  EXPECT_EQ(DecodeChecked(open, image_.pixels.size()), kiv::kWsqTruncated);
}

// SOI, a frame header of width x height and nothing else useful, padded with a comment.
std::vector<uint8_t> BareFrame(int width, int height, size_t padding) {
  std::vector<uint8_t> s = {0xFF,
                            0xA0,
                            0xFF,
                            0xA2,
                            0x00,
                            0x11,
                            0x00,
                            0xFF,
                            uint8_t(height >> 8),
                            uint8_t(height),
                            uint8_t(width >> 8),
                            uint8_t(width),
                            0x00,
                            0x00,
                            0x80,
                            0x00,
                            0x00,
                            0x01,
                            0x00,
                            0x00,
                            0x00};
  s.insert(s.end(), {0xFF, 0xA8, uint8_t((padding + 2) >> 8), uint8_t(padding + 2)});
  s.insert(s.end(), padding, 0x41);
  s.insert(s.end(), {0xFF, 0xA1});
  return s;
}

TEST(WsqFrameLimits, AbsurdSizesAllocateNothing) {
  std::vector<uint8_t> stream = BareFrame(65535, 65535, 170);
  ASSERT_LE(stream.size(), 200u);
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_EQ(kiv::WsqProbeSize(stream.data(), stream.size(), &w, &h), 0);
  EXPECT_EQ(w, 65535);
  EXPECT_EQ(h, 65535);
  uint8_t* pixels = nullptr;
  int dw = 0;
  int dh = 0;
  kiv::FailAllocationAt(0);
  EXPECT_EQ(kiv::WsqDecode(stream.data(), stream.size(), SIZE_MAX, &pixels, &dw, &dh),
            kiv::kWsqImplausibleFrame);
  EXPECT_EQ(kiv::AllocationAttempts(), 0);
  EXPECT_EQ(pixels, nullptr);
  // Against a destination too small for the frame the adapter fails first, also without memory.
  std::vector<uint8_t> small = BareFrame(100, 100, 10);
  std::vector<uint8_t> destination(100 * 100 - 1, kUntouched);
  kiv::FailAllocationAt(0);
  EXPECT_EQ(kiv::WsqDecodeImage(destination.data(), destination.size(), small.data(), small.size(),
                                &w, &h),
            kiv::kWsqFrameTooLarge);
  EXPECT_EQ(kiv::AllocationAttempts(), 0);
}

TEST(WsqFrameLimits, PlausibilityRule) {
  EXPECT_TRUE(kiv::WsqFramePlausible(2048, 2048, 0));
  EXPECT_FALSE(kiv::WsqFramePlausible(2048, 2049, 0));
  EXPECT_TRUE(kiv::WsqFramePlausible(65535, 65535, 4190081));
  EXPECT_FALSE(kiv::WsqFramePlausible(65535, 65535, 4190079));
  EXPECT_FALSE(kiv::WsqFramePlausible(0, 10, 1000));
}

TEST(WsqFrameLimits, FrameWithoutBlocksOrTablesIsRefused) {
  // A frame within the limits but no transform or quantization table: nothing to rebuild from.
  std::vector<uint8_t> stream = BareFrame(40, 40, 4);
  std::vector<uint8_t> destination(40 * 40, kUntouched);
  EXPECT_EQ(DecodeChecked(stream, destination.size()), kiv::kWsqMissingTable);
}

TEST(WsqAllocationFailures, EveryFailedAllocationIsReportedWithoutLeaks) {
  wsqtest::Image image = wsqtest::PatternImage(80, 70, 9);
  std::vector<uint8_t> stream = wsqtest::Encode(image);
  ASSERT_FALSE(stream.empty());
  // Encode, then decode, each giving the buffer it allocates for the caller.
  const std::function<int32_t(uint8_t**)> calls[] = {
      [&](uint8_t** out) {
        size_t length = 0;
        return kiv::WsqEncode(image.pixels.data(), image.width, image.height, 0.75, out, &length);
      },
      [&](uint8_t** pixels) {
        int w = 0;
        int h = 0;
        return kiv::WsqDecode(stream.data(), stream.size(), SIZE_MAX, pixels, &w, &h);
      },
  };
  for (long n = 1; n <= 4; ++n) {
    long live = kiv::LiveAllocations();
    for (const auto& call : calls) {
      uint8_t* result = nullptr;
      kivtest::FailingAllocation failure(n);
      const int32_t rc = call(&result);
      if (failure.End()) {
        EXPECT_EQ(rc, kiv::kNoMemory) << n;
        EXPECT_EQ(result, nullptr);
      } else {
        ASSERT_EQ(rc, 0);
        kiv::WsqRelease(result);
      }
      EXPECT_EQ(kiv::LiveAllocations(), live) << n;
    }
  }
}

}  // namespace

namespace {

// A DTT of the given lengths with arbitrary small taps.
std::vector<uint8_t> LongTransformTable(int lowLength, int highLength) {
  int stored = (lowLength + 1) / 2 + (highLength + 1) / 2;
  size_t length = 4 + 6 * size_t(stored);
  std::vector<uint8_t> s = {
      0xFF, 0xA4, uint8_t(length >> 8), uint8_t(length), uint8_t(lowLength), uint8_t(highLength)};
  for (int i = 0; i < stored; ++i) {
    uint32_t v = 1000u + 37u * uint32_t(i);
    s.insert(s.end(),
             {uint8_t(i & 1), 4, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  }
  return s;
}

TEST_F(WsqBadStreams, LongestFiltersOfEitherParity) {
  std::vector<wsqtest::Segment> segments = segments_;
  const wsqtest::Segment& dtt = segments[1];
  ASSERT_EQ(dtt.marker, 0xA4);
  const int lengths[][2] = {{255, 253}, {254, 254}, {1, 1}, {2, 2}, {255, 1}};
  for (const auto& l : lengths) {
    std::vector<uint8_t> s(stream_.begin(), stream_.begin() + dtt.offset);
    std::vector<uint8_t> table = LongTransformTable(l[0], l[1]);
    s.insert(s.end(), table.begin(), table.end());
    s.insert(s.end(), stream_.begin() + dtt.offset + dtt.size, stream_.end());
    // The values are nonsense, but every length a table can give must decode in bounds.
    EXPECT_EQ(DecodeChecked(s, image_.pixels.size()), 0) << l[0] << "/" << l[1];
  }
}

// SOI, DTT, DQT with every bin width 0, SOF of width x height, EOI: a flat image, no blocks.
std::vector<uint8_t> FlatStream(int width, int height, uint16_t shift) {
  std::vector<uint8_t> s = {0xFF, 0xA0};
  std::vector<uint8_t> dtt = LongTransformTable(9, 7);
  s.insert(s.end(), dtt.begin(), dtt.end());
  s.insert(s.end(), {0xFF, 0xA5, 0x01, 0x85, 0x02, 0x00, 0x2C});
  s.insert(s.end(), 64 * 6, 0x00);
  s.insert(s.end(), {0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, uint8_t(height >> 8), uint8_t(height),
                     uint8_t(width >> 8), uint8_t(width), 0x00, uint8_t(shift >> 8), uint8_t(shift),
                     0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
  s.insert(s.end(), {0xFF, 0xA1});
  return s;
}

TEST(WsqTinyFrames, DecodeEverySmallSize) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 3}, {5, 5}, {16, 9}};
  for (const auto& size : sizes) {
    std::vector<uint8_t> stream = FlatStream(size[0], size[1], 93);
    int32_t rc = 0;
    wsqtest::Image image = wsqtest::Decode(stream, &rc);
    ASSERT_EQ(rc, 0) << size[0] << "x" << size[1];
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(size_t(size[0]) * size[1], 93));
  }
}

}  // namespace
