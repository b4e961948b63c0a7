// Reading record buffers into the record object: which views a record has,
// leniency about the header, strictness about the caller's length, allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "testkit/allocation_failures.h"
#include "testkit/record_bytes.h"

namespace kiv {
namespace {

using kivtest::Bytes;
using kivtest::ExactCopy;
using kivtest::Pattern;
using kivtest::RecordBytes;
using kivtest::TestView;

// Parses from a heap copy of exactly the given length, so that any read past it is caught.
int32_t ParseExact(CKivFIREx& record, const Bytes& bytes, size_t length) {
  // The copy is a temporary that is destroyed at the end of this statement, after Parse has
  // returned. Whatever a test reads from the record later must therefore not point into the source
  // buffer.
  return record.Parse(ExactCopy(bytes, length).get(), length);
}

// Six views on fingers 3 and 4, three each. For i = 4 this gives finger 4, view number 2, width 5
// and 10 data bytes. Each view has its own width and data size, so views read in the wrong order
// are noticed. With a 32-byte record header and 14 bytes per view header, the record takes 32 + 6
// x 14 + 42 = 158 bytes.
std::vector<TestView> TwoByThreeViews() {
  std::vector<TestView> views;
  for (int i = 0; i < 6; ++i) {
    TestView v;
    v.fingerPosition = static_cast<uint8_t>(3 + i / 3);
    v.countOfViews = 3;
    v.viewNumber = static_cast<uint8_t>(i % 3 + 1);
    v.width = static_cast<uint16_t>(i + 1);
    v.height = 2;
    v.data = Pattern(static_cast<size_t>(2 * (i + 1)), static_cast<uint8_t>(i));
    views.push_back(v);
  }
  return views;
}

TEST(RecordReader, FirstCountOfViewsServesForEveryFinger) {
  std::vector<TestView> views = TwoByThreeViews();
  // The later views claim other counts; only the first one is read.
  views[1].countOfViews = 1;
  views[3].countOfViews = 9;
  views[5].countOfViews = 0;
  const Bytes bytes = RecordBytes(2, 0, views);
  CKivFIREx record;
  ASSERT_EQ(ParseExact(record, bytes, bytes.size()), kOk);
  EXPECT_EQ(record.viewsPerFinger, 3);
  EXPECT_EQ(record.viewCount, 6u);
  EXPECT_EQ(record.totalLength, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(Bytes(record.header, record.header + 32), Bytes(bytes.begin(), bytes.begin() + 32));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const ViewSlot& slot = record.views[i];
    EXPECT_EQ(slot.viewHeader[kViewFingerPosition], views[i].fingerPosition);
    // The slot keeps the count stored in its own view header: views[1] still reads back 1 although
    // the record works with 3 views per finger.
    EXPECT_EQ(slot.viewHeader[kViewCountOfViews], views[i].countOfViews);
    EXPECT_EQ(ReadBigEndian16(slot.viewHeader + kViewWidth), views[i].width);
    ASSERT_NE(slot.data, nullptr);
    EXPECT_EQ(Bytes(slot.data, slot.data + views[i].data.size()), views[i].data);
  }
}

// Which views a record has: all that tile it, in record order, whatever the general header's
// byte 18 and the counts of views say; fingers x first count of views when they do not tile.
TEST(RecordReader, ViewsThatTileTheRecordAreReadWhatever18AndTheCountsSay) {
  struct Case {
    const char* what;
    uint8_t byte18;
    std::vector<std::pair<uint8_t, uint8_t>> views;  // finger position, count of views
    size_t trailing;                                 // bytes after the last view
    bool counted;                                    // whether the stored length counts them
    int cut;                                         // views cut off the end of the caller's buffer
    int32_t code;
    uint32_t viewCount;
  };
  const Case cases[] = {
      {"ours, 2 fingers x 3 views",
       2,
       {{3, 3}, {3, 3}, {3, 3}, {4, 3}, {4, 3}, {4, 3}},
       0,
       false,
       0,
       kOk,
       6},
      {"byte 18 counts views: 1 finger x 2 views", 2, {{1, 2}, {1, 2}}, 0, false, 0, kOk, 2},
      {"byte 18 counts views: 2 fingers x 2 views",
       4,
       {{1, 2}, {1, 2}, {2, 2}, {2, 2}},
       0,
       false,
       0,
       kOk,
       4},
      {"mixed: 1 + 2 views", 2, {{2, 1}, {3, 2}, {3, 2}}, 0, false, 0, kOk, 3},
      {"mixed: 2 + 1 views", 2, {{2, 2}, {2, 2}, {3, 1}}, 0, false, 0, kOk, 3},
      {"fewer views than fingers x count",
       2,
       {{3, 3}, {3, 3}, {3, 3}, {4, 3}, {4, 3}},
       0,
       false,
       0,
       kOk,
       5},
      {"first count of views 0, tiling", 1, {{1, 0}, {1, 0}}, 0, false, 0, kOk, 2},
      {"first count of views 0, not tiling",
       1,
       {{1, 0}, {1, 0}},
       3,
       true,
       0,
       kRecordNoViewCount,
       0},
      {"trailing bytes after the stored length", 2, {{1, 2}, {1, 2}, {2, 1}}, 5, false, 0, kOk, 3},
      {"trailing bytes, fingers x count read",
       2,
       {{1, 2}, {1, 2}, {2, 2}, {2, 2}},
       1,
       true,
       0,
       kOk,
       4},
      {"cut at a view boundary",
       2,
       {{1, 3}, {1, 3}, {1, 3}, {2, 3}, {2, 3}, {2, 3}},
       0,
       false,
       2,
       kRecordViewHeaderCut,
       0},
      {"no fingers, views tiling", 0, {{5, 1}, {6, 1}}, 0, false, 0, kOk, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestView> views;
    for (size_t i = 0; i < c.views.size(); ++i) {
      views.push_back(TestView{c.views[i].first, c.views[i].second, static_cast<uint8_t>(i + 1),
                               static_cast<uint16_t>(i + 1), 1,
                               Pattern(i + 1, static_cast<uint8_t>(i))});
    }
    Bytes bytes = RecordBytes(c.byte18, 0, views);
    bytes.insert(bytes.end(), c.trailing, 0xEE);
    if (c.counted) WriteBigEndian48(bytes.data() + kHeaderRecordLength, bytes.size());
    size_t length = bytes.size();
    for (int i = 0; i < c.cut; ++i) length -= 14 + views[views.size() - 1 - i].data.size();
    CKivFIREx record;
    ASSERT_EQ(ParseExact(record, bytes, length), c.code);
    if (c.code != kOk) continue;
    ASSERT_EQ(record.SlotCount(), c.viewCount);
    EXPECT_EQ(record.viewCount, c.viewCount);
    for (uint32_t i = 0; i < c.viewCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(record.views[i].viewHeader[kViewFingerPosition], views[i].fingerPosition);
      EXPECT_EQ(ReadBigEndian16(record.views[i].viewHeader + kViewWidth), views[i].width);
      EXPECT_EQ(Bytes(record.views[i].data, record.views[i].data + views[i].data.size()),
                views[i].data);
    }
  }
}

TEST(RecordReader, MoreThan255ViewsAreRefused) {
  // 256 views of 14 bytes with no data tile the record, so the limit applies to tiling views as
  // well as to fingers x count.
  const Bytes bytes = RecordBytes(1, 0, std::vector<TestView>(256, TestView{1, 1, 1, 0, 0, {}}));
  CKivFIREx record;
  EXPECT_EQ(ParseExact(record, bytes, bytes.size()), kRecordTooManyViews);
  // Fingers x count would be 16 x 16 = 256, one too many, but the 255 views that tile the record
  // decide. The same record object is parsed several times here, so each Parse has to give the
  // result for its own buffer, whatever the previous call left.
  const Bytes fxv = RecordBytes(16, 0, std::vector<TestView>(255, TestView{1, 16, 1, 0, 0, {}}));
  EXPECT_EQ(ParseExact(record, fxv, fxv.size()), kOk);  // tiles: 255 views
  Bytes notTiling = fxv;
  notTiling.push_back(0);
  // The length passed leaves out the appended byte, so the stored length and the buffer agree
  // again.
  EXPECT_EQ(ParseExact(record, notTiling, notTiling.size() - 1), kOk);
  notTiling[13] ^= 1;  // stored length no longer helps: 16 x 16 views are asked for
  EXPECT_EQ(ParseExact(record, notTiling, notTiling.size()), kRecordTooManyViews);
}

TEST(RecordReader, HeaderValuesAreTakenAsTheyStand) {
  Bytes bytes = RecordBytes(1, 7, {TestView{1, 1, 1, 2, 2, Pattern(4, 1)}});
  std::memcpy(bytes.data(),
              "XYZ\0"
              "999\0",
              8);
  bytes[13] = 0xEE;                         // stored record length disagrees with the buffer
  bytes.insert(bytes.end(), {0xDE, 0xAD});  // trailing bytes after the last view
  CKivFIREx record;
  // Neither length ends at the view's end any more, so the one view is found through 1 finger x 1
  // view.
  ASSERT_EQ(ParseExact(record, bytes, bytes.size()), kOk);
  EXPECT_EQ(record.Compression(), 7);
  EXPECT_EQ(record.header[0], 'X');
  // The total comes from the caller's length, here 32 + 14 + 4 + 2 = 52, and not from the altered
  // header field.
  EXPECT_EQ(record.totalLength, static_cast<int64_t>(bytes.size()));
}

TEST(RecordReader, NoFingersMeansNoViews) {
  const Bytes bytes = RecordBytes(0, 0, {});
  ASSERT_EQ(bytes.size(), 32u);
  CKivFIREx record;
  ASSERT_EQ(ParseExact(record, bytes, bytes.size()), kOk);
  // An empty record still gets a slot array, so a null pointer does not stand for "no views".
  EXPECT_NE(record.views, nullptr);
  EXPECT_EQ(record.viewCount, 0u);
  EXPECT_EQ(record.viewsPerFinger, 0);
  EXPECT_EQ(record.totalLength, 32);
  uint8_t out[64];
  // Parsing an empty record succeeds, but writing it out is refused.
  EXPECT_EQ(record.Serialize(out), kRecordNotInitialised);
}

TEST(RecordReader, ViewOfLength14HasAnEmptyDataBlock) {
  const Bytes bytes =
      RecordBytes(1, 0, {TestView{1, 2, 1, 0, 0, {}}, TestView{1, 2, 2, 1, 1, {5}}});
  CKivFIREx record;
  ASSERT_EQ(ParseExact(record, bytes, bytes.size()), kOk);
  // A view's length includes its own 14-byte header, so 14 is the smallest valid value.
  EXPECT_EQ(ReadBigEndian32(record.views[0].viewHeader), 14u);
  // Reached only if the reader advances exactly 14 bytes over the empty view.
  EXPECT_EQ(record.views[1].data[0], 5);
}

// Each cut names its cause and, once a view is reached, the view it falls in: its header cut
// off, or its length running past the end.
TEST(RecordReader, EveryTruncationFailsWithItsCauseAndViewWithoutReadingPastTheLength) {
  const std::vector<TestView> views = TwoByThreeViews();
  const Bytes bytes = RecordBytes(2, 0, views);
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    Status expect = kRecordTooShort;
    uint32_t view = 0;
    if (length >= kGeneralHeaderSize + kViewHeaderSize) {
      size_t start = kGeneralHeaderSize;
      while (start + kViewHeaderSize + views[view].data.size() <= length) {
        start += kViewHeaderSize + views[view].data.size();
        ++view;
      }
      ++view;
      expect = start + kViewHeaderSize > length ? kRecordViewHeaderCut : kRecordBadViewLength;
    } else if (length >= kGeneralHeaderSize) {
      expect = kRecordNoViewCount;  // the first view header, with its count, is not there
    }
    CKivFIREx record;
    EXPECT_EQ(ParseExact(record, bytes, length), expect);
    EXPECT_EQ(record.viewAtFault, view);
  }
}

TEST(RecordReader, WrongViewLengthsAreMalformed) {
  struct Case {
    const char* what;
    int64_t secondViewLength;
  };
  // The second of two views holds 4 data bytes, so its true length is 18.
  const Case cases[] = {
      {"below the view header", 13},
      {"zero", 0},
      {"one byte past the end", 19},
      {"far past the end", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestView> views = {TestView{1, 2, 1, 1, 1, Pattern(3, 0)},
                                   TestView{1, 2, 2, 1, 1, Pattern(4, 0)}};
    views[1].lengthOverride = c.secondViewLength;
    const Bytes bytes = RecordBytes(1, 0, views);
    CKivFIREx record;
    EXPECT_EQ(ParseExact(record, bytes, bytes.size()), kRecordBadViewLength);
    EXPECT_EQ(record.viewAtFault, 2u);
  }
}

TEST(RecordReader, NullSourceIsABadArgument) {
  CKivFIREx record;
  // The length is not zero, so the null pointer itself has to be the reason for the refusal.
  EXPECT_EQ(record.Parse(nullptr, 100), kBadArgument);
}

TEST(RecordReader, ParseThenSerializeGivesTheSameBytes) {
  const Bytes bytes = RecordBytes(2, 2, TwoByThreeViews());
  CKivFIREx record;
  ASSERT_EQ(ParseExact(record, bytes, bytes.size()), kOk);
  // Serialize is given no buffer size, so the caller must provide room for the whole record.
  Bytes out(bytes.size());
  ASSERT_EQ(record.Serialize(out.data()), kOk);
  EXPECT_EQ(out, bytes);
}

TEST(RecordReader, FailedParseIsNeverSerialized) {
  Bytes bytes = RecordBytes(2, 0, TwoByThreeViews());
  bytes.resize(bytes.size() - 1);
  CKivFIREx record;
  ASSERT_EQ(ParseExact(record, bytes, bytes.size()), kRecordBadViewLength);
  Bytes out(bytes.size() + 1);
  EXPECT_EQ(record.Serialize(out.data()), kRecordViewCountMismatch);
}

TEST(RecordReader, EveryAllocationFailureReturns3AndLeaksNothing) {
  const Bytes bytes = RecordBytes(2, 0, TwoByThreeViews());
  // Taken after the input is built, so that its allocation belongs to the baseline.
  const long before = LiveAllocations();
  // One slot array, then one data block per view.
  kivtest::FailEachAllocation([&](long n, kivtest::FailingAllocation& failure) {
    SCOPED_TRACE(n);
    {
      CKivFIREx record;
      // Called directly, not through ParseExact, whose heap copy would add an allocation to those
      // being counted.
      const int32_t code = record.Parse(bytes.data(), bytes.size());
      failure.End();
      // 1 slot array + 6 data blocks = 7 allocations, so from n = 8 on nothing fails and the parse
      // succeeds.
      EXPECT_EQ(code, n <= 7 ? kNoMemory : kOk);
    }
    // Checked after the inner block, once the record's destructor has released what a complete or
    // half-finished parse had allocated.
    EXPECT_EQ(LiveAllocations(), before);
  });
}

}  // namespace
}  // namespace kiv
