// Building records view by view: header bytes, AddView's argument checks, the record length
// fields, serializing, and allocation failures in the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "record/kiv_fir_ex.h"
#include "support/allocation.h"
#include "testkit/allocation_failures.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes HeaderOf(const CKivFIREx& record) {
  return Bytes(record.header, record.header + kGeneralHeaderSize);
}
Bytes ViewHeaderOf(const CKivFIREx& record, int slot) {
  return Bytes(record.views[slot].viewHeader, record.views[slot].viewHeader + kViewHeaderSize);
}

TEST(RecordWriter, InitAndSetDefaultsWriteTheFixedHeader) {
  CKivFIREx record;
  ASSERT_EQ(record.Init(1, 1), kOk);
  ASSERT_EQ(record.SetDefaults(0), kOk);
  const Bytes expected = {0x46, 0x49, 0x52, 0x00, 0x30, 0x31, 0x30, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x1E, 0x01, 0x01, 0x01, 0xF4,
                          0x01, 0xF4, 0x01, 0xF4, 0x01, 0xF4, 0x08, 0x00, 0x00, 0x00};
  EXPECT_EQ(HeaderOf(record), expected);
  EXPECT_EQ(record.totalLength, 32);
  EXPECT_EQ(record.viewCount, 0u);
  EXPECT_EQ(record.viewsPerFinger, 1);
}

TEST(RecordWriter, InitWritesFingerCountAndViewsPerFinger) {
  CKivFIREx record;
  ASSERT_EQ(record.Init(255, 255), kOk);
  EXPECT_EQ(record.header[18], 255);
  EXPECT_EQ(record.viewsPerFinger, 255);
  ASSERT_NE(record.views, nullptr);
  EXPECT_EQ(record.views[255 * 255 - 1].data, nullptr);
}

TEST(RecordWriter, InitRefusesAZeroCountAndLeavesTheObjectAlone) {
  for (auto [fingers, views] : {std::pair<int, int>{0, 1}, {1, 0}, {0, 0}}) {
    CKivFIREx record;
    EXPECT_EQ(record.Init(fingers, views), kBadArgument);
    EXPECT_EQ(HeaderOf(record), Bytes(32, 0));
    EXPECT_EQ(record.views, nullptr);
    EXPECT_EQ(record.totalLength, 0);
  }
}

TEST(RecordWriter, SetDefaultsChecksStateThenCompression) {
  CKivFIREx fresh;
  EXPECT_EQ(fresh.SetDefaults(0), kRecordNotInitialised);
  EXPECT_EQ(fresh.SetDefaults(9), kRecordNotInitialised);

  CKivFIREx record;
  ASSERT_EQ(record.Init(2, 3), kOk);
  EXPECT_EQ(record.SetDefaults(6), kBadArgument);
  EXPECT_EQ(record.header[28], 0);  // nothing written
  EXPECT_EQ(record.SetDefaults(5), kOk);
  EXPECT_EQ(record.header[29], 5);
  EXPECT_EQ(record.SetDefaults(2), kOk);
  EXPECT_EQ(record.header[29], 2);
}

TEST(RecordWriter, AddViewArgumentChecks) {
  // A record of 2 fingers x 3 views: slots 0..5, view numbers 1..3.
  struct Case {
    const char* what;
    int slot, viewNumber, quality, impressionType;
    uint32_t length;
    bool nullData;
    int32_t expected;
  };
  const Case cases[] = {
      {"valid", 0, 1, 50, 0, 10, false, kOk},
      {"last slot, highest values", 5, 3, 100, 10, 10, false, kOk},
      {"quality 1", 2, 2, 1, 1, 10, false, kOk},
      {"slot F x V", 6, 1, 50, 0, 10, false, kBadArgument},
      {"slot 255", 255, 1, 50, 0, 10, false, kBadArgument},
      {"length 0", 0, 1, 50, 0, 0, false, kBadArgument},
      {"null data", 0, 1, 50, 0, 10, true, kBadArgument},
      {"view number V + 1", 0, 4, 50, 0, 10, false, kBadArgument},
      {"view number 0", 0, 0, 50, 0, 10, false, kBadArgument},
      {"quality 0", 0, 1, 0, 0, 10, false, kBadArgument},
      {"quality 101", 0, 1, 101, 0, 10, false, kBadArgument},
      {"impression type 11", 0, 1, 50, 11, 10, false, kBadArgument},
      {"view length beyond 32 bits", 0, 1, 50, 0, UINT32_MAX - 13, false, kBadArgument},
  };
  const uint8_t data[16] = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKivFIREx record;
    ASSERT_EQ(record.Init(2, 3), kOk);
    ASSERT_EQ(record.SetDefaults(0), kOk);
    const Bytes headerBefore = HeaderOf(record);
    EXPECT_EQ(
        record.AddView(static_cast<uint8_t>(c.slot), 7, 1, static_cast<uint8_t>(c.viewNumber),
                       static_cast<uint8_t>(c.quality), static_cast<uint8_t>(c.impressionType), 9,
                       c.length, c.nullData ? nullptr : data),
        c.expected);
    if (c.expected == kOk) {
      EXPECT_EQ(record.viewCount, 1u);
      EXPECT_EQ(record.totalLength, 32 + 14 + int64_t{c.length});
      continue;
    }
    // A refused view changes nothing.
    EXPECT_EQ(HeaderOf(record), headerBefore);
    EXPECT_EQ(record.viewCount, 0u);
    EXPECT_EQ(record.totalLength, 32);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(ViewHeaderOf(record, i), Bytes(14, 0));
      EXPECT_EQ(record.views[i].data, nullptr);
    }
  }
}

TEST(RecordWriter, AddViewBeforeInitIsRefused) {
  const uint8_t data[4] = {};
  CKivFIREx record;
  EXPECT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 1, 4, data), kRecordNotInitialised);
}

TEST(RecordWriter, AddViewWritesTheViewHeaderAndRecordLength) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  CKivFIREx record;
  ASSERT_EQ(record.Init(1, 2), kOk);
  ASSERT_EQ(record.SetDefaults(0), kOk);
  ASSERT_EQ(record.AddView(1, 0x0123, 7, 2, 88, 1, 0x0456, 1000, data.data()), kOk);
  EXPECT_EQ(Bytes(record.header + 8, record.header + 14), (Bytes{0, 0, 0, 0, 0x04, 0x16}));
  EXPECT_EQ(ViewHeaderOf(record, 1),
            (Bytes{0x00, 0x00, 0x03, 0xF6, 7, 2, 2, 88, 1, 0x04, 0x56, 0x01, 0x23, 0}));
  EXPECT_EQ(Bytes(record.views[1].data, record.views[1].data + 1000), data);
  EXPECT_EQ(record.totalLength, 1046);
  EXPECT_EQ(record.viewCount, 1u);
}

TEST(RecordWriter, RecordLengthFieldHoldsTheLow48BitsBigEndian) {
  uint8_t field[6];
  WriteBigEndian48(field, 0x0000123456789ABCull);
  EXPECT_EQ(Bytes(field, field + 6), (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
  // Beyond 32 bits, as a record of many large views reaches; bits above 47 are dropped.
  WriteBigEndian48(field, 0xFF01000000000020ull);
  EXPECT_EQ(Bytes(field, field + 6), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x20}));
  WriteBigEndian48(field, 0x0000000100000000ull + 46);
  EXPECT_EQ(Bytes(field, field + 6), (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x2E}));
}

TEST(RecordWriter, AddingASlotAgainReplacesItsView) {
  const uint8_t first[10] = {1};
  const uint8_t second[4] = {9, 8, 7, 6};
  CKivFIREx record;
  ASSERT_EQ(record.Init(1, 2), kOk);
  ASSERT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 1, 10, first), kOk);
  ASSERT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 1, 4, second), kOk);
  // One filled slot of 4 bytes: the second slot is still missing.
  EXPECT_EQ(record.viewCount, 1u);
  EXPECT_EQ(record.totalLength, 32 + 14 + 4);
  uint8_t out[64];
  EXPECT_EQ(record.Serialize(out), kRecordViewCountMismatch);
}

TEST(RecordWriter, SerializeWritesExactlyTheRecord) {
  CKivFIREx record;
  ASSERT_EQ(record.Init(2, 2), kOk);
  ASSERT_EQ(record.SetDefaults(2), kOk);
  // Filled out of order: the slot, not the call order, decides the place in the record.
  const int order[4] = {3, 0, 2, 1};
  for (int slot : order) {
    std::vector<uint8_t> data(static_cast<size_t>(slot + 1), static_cast<uint8_t>(0xA0 + slot));
    ASSERT_EQ(record.AddView(static_cast<uint8_t>(slot), 3, static_cast<uint8_t>(slot / 2 + 1),
                             static_cast<uint8_t>(slot % 2 + 1), 60, 0, 5,
                             static_cast<uint32_t>(data.size()), data.data()),
              kOk);
  }
  ASSERT_EQ(record.totalLength, 32 + 4 * 14 + 1 + 2 + 3 + 4);
  std::vector<uint8_t> out(static_cast<size_t>(record.totalLength));  // exact size for ASan
  ASSERT_EQ(record.Serialize(out.data()), kOk);

  Bytes expected = HeaderOf(record);
  for (int slot = 0; slot < 4; ++slot) {
    const Bytes view = {0,
                        0,
                        0,
                        static_cast<uint8_t>(14 + slot + 1),
                        static_cast<uint8_t>(slot / 2 + 1),
                        2,
                        static_cast<uint8_t>(slot % 2 + 1),
                        60,
                        0,
                        0,
                        5,
                        0,
                        3,
                        0};
    expected.insert(expected.end(), view.begin(), view.end());
    expected.insert(expected.end(), static_cast<size_t>(slot + 1),
                    static_cast<uint8_t>(0xA0 + slot));
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 14), (Bytes{0, 0, 0, 0, 0, 98}));
}

TEST(RecordWriter, SerializeRefusesMissingArgumentsAndIncompleteRecords) {
  uint8_t out[128];
  CKivFIREx fresh;
  EXPECT_EQ(fresh.Serialize(nullptr), kBadArgument);
  EXPECT_EQ(fresh.Serialize(out), kRecordNotInitialised);

  CKivFIREx record;
  ASSERT_EQ(record.Init(1, 3), kOk);
  const uint8_t data[2] = {1, 2};
  ASSERT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 1, 2, data), kOk);
  ASSERT_EQ(record.AddView(1, 1, 1, 2, 50, 0, 1, 2, data), kOk);
  std::memset(out, 0x5A, sizeof out);
  EXPECT_EQ(record.Serialize(out), kRecordViewCountMismatch);
  for (uint8_t b : out) ASSERT_EQ(b, 0x5A);  // nothing written
  ASSERT_EQ(record.AddView(2, 1, 1, 3, 50, 0, 1, 2, data), kOk);
  EXPECT_EQ(record.Serialize(out), kOk);
}

TEST(RecordWriter, DestructionReleasesEverySlot) {
  const long before = LiveAllocations();
  {
    CKivFIREx record;
    ASSERT_EQ(record.Init(3, 2), kOk);
    const uint8_t data[5] = {};
    for (uint8_t slot = 0; slot < 6; slot += 2) {
      ASSERT_EQ(record.AddView(slot, 1, 1, 1, 50, 0, 1, 5, data), kOk);
    }
    // A second Init starts over: old views released, no views counted.
    ASSERT_EQ(record.Init(1, 1), kOk);
    EXPECT_EQ(record.viewCount, 0u);
    EXPECT_EQ(LiveAllocations(), before + 1);
    ASSERT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 1, 5, data), kOk);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

// A borrowed view is serialized from the caller's bytes and never released by the record, also
// when it is replaced (by a copied view, and a copied one by a borrowed one).
TEST(RecordWriter, ABorrowedViewIsReadInPlaceAndNeverReleased) {
  const long before = LiveAllocations();
  uint8_t pixels[3] = {7, 8, 9};  // not the allocation point's: releasing it would be a fault
  const uint8_t copied[2] = {1, 2};
  {
    CKivFIREx record;
    ASSERT_EQ(record.Init(1, 2), kOk);
    ASSERT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 3, 3, pixels, true), kOk);
    ASSERT_EQ(record.AddView(1, 1, 1, 2, 50, 0, 2, 2, copied), kOk);
    EXPECT_EQ(LiveAllocations(), before + 2);  // the slots and the one copy
    pixels[2] = 0x99;                          // read when serialized, not when added
    Bytes out(static_cast<size_t>(record.totalLength));
    ASSERT_EQ(record.Serialize(out.data()), kOk);
    EXPECT_EQ(Bytes(out.begin() + 32 + 14, out.begin() + 32 + 14 + 3), (Bytes{7, 8, 0x99}));
    EXPECT_EQ(Bytes(out.end() - 2, out.end()), (Bytes{1, 2}));
    ASSERT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 2, 2, copied), kOk);
    ASSERT_EQ(record.AddView(1, 1, 1, 2, 50, 0, 3, 3, pixels, true), kOk);
    EXPECT_EQ(LiveAllocations(), before + 2);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

// Builds a 2 x 2 record, making allocation n fail, and checks the code of the failing step,
// the state it leaves and that destruction releases everything.
TEST(RecordWriter, EveryAllocationFailureIsReportedAndLeaksNothing) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  const long before = LiveAllocations();
  kivtest::FailEachAllocation([&](long n, kivtest::FailingAllocation& failure) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 20);
    {
      CKivFIREx record;
      int32_t code = record.Init(2, 2);
      if (n == 1) {
        EXPECT_EQ(code, kNoMemory);
        EXPECT_EQ(record.views, nullptr);
        EXPECT_EQ(record.AddView(0, 1, 1, 1, 50, 0, 1, 6, data), kRecordNotInitialised);
      } else {
        ASSERT_EQ(code, kOk);
        ASSERT_EQ(record.SetDefaults(0), kOk);
        bool failed = false;
        for (uint8_t slot = 0; slot < 4 && !failed; ++slot) {
          const int64_t lengthBefore = record.totalLength;
          const uint32_t countBefore = record.viewCount;
          code = record.AddView(slot, 1, 1, slot % 2 + 1, 50, 0, 1, 6, data);
          if (code == kNoMemory) {
            failed = true;
            EXPECT_EQ(n, slot + 2);
            EXPECT_EQ(record.views[slot].data, nullptr);
            EXPECT_EQ(record.views[slot].viewHeader[3], 20);  // header stays written
            EXPECT_EQ(record.totalLength, lengthBefore);
            EXPECT_EQ(record.viewCount, countBefore);
            uint8_t out[128];
            EXPECT_EQ(record.Serialize(out), kRecordViewCountMismatch);
          } else {
            ASSERT_EQ(code, kOk);
          }
        }
        if (!failed) {
          std::vector<uint8_t> out(static_cast<size_t>(record.totalLength));
          EXPECT_EQ(record.Serialize(out.data()), kOk);
        }
      }
      failure.End();
    }
    EXPECT_EQ(LiveAllocations(), before);
  });
}

}  // namespace
}  // namespace kiv
