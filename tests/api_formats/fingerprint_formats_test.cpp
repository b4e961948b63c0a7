// The second library's record formats (KivFingerprint.h): a record of each format is recognised
// and read into its views with their image bytes as stored, converted into every format with
// the caller's options, and every refusal names its status and, in the fault, its reason;
// nothing is left allocated by a failure, an allocation's included.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "KivFingerprint.h"
#include "support/allocation.h"
#include "testkit/allocation_failures.h"
#include "testkit/byte_fields.h"
#include "testkit/test_data.h"

namespace {

using kivtest::Bytes;

Bytes Reference(const std::string& name) {
  Bytes bytes;
  const std::string shared = kivtest::SharedDir();
  if (!shared.empty()) kivtest::ReadFileBytes(shared + "/reference-records/" + name, &bytes);
  return bytes;
}

KivFp_Fault NewFault() {
  KivFp_Fault fault{};
  fault.structSize = sizeof fault;
  return fault;
}

// A 2005 record of one 16 x 16 raw view of finger position `finger`, quality 50.
Bytes RawRecord(uint8_t finger) {
  Bytes r = {'F', 'I', 'R', 0, '0', '1', '0', 0};
  kivtest::AppendBigEndian(r, 32 + 14 + 256, 6);
  const Bytes header = {0,    0,    0,    30,   1,    1, 0x01, 0xF4, 0x01,
                        0xF4, 0x01, 0xF4, 0x01, 0xF4, 8, 0,    0,    0};
  r.insert(r.end(), header.begin(), header.end());
  kivtest::AppendBigEndian(r, 14 + 256, 4);
  const Bytes view = {finger, 1, 1, 50, 0, 0, 16, 0, 16, 0};
  r.insert(r.end(), view.begin(), view.end());
  r.insert(r.end(), 256, 0x77);
  return r;
}

TEST(FingerprintFormats, ReadsTheViewsOfEveryFormat) {
  const Bytes ansi = Reference("ansi_2f1v_wsq.fir");
  const Bytes an2k = Reference("valid1.11.an2");
  if (ansi.empty() || an2k.empty()) GTEST_SKIP() << "no reference records";
  EXPECT_EQ(KivFp_RecordFormat(ansi.data(), ansi.size()), uint32_t(KIVFP_FORMAT_ANSI381));
  EXPECT_EQ(KivFp_RecordFormat(an2k.data(), an2k.size()), uint32_t(KIVFP_FORMAT_AN2K));
  const Bytes own = RawRecord(2);
  EXPECT_EQ(KivFp_RecordFormat(own.data(), own.size()), uint32_t(KIVFP_FORMAT_ISO2005));

  KivFp_RecordViews views{};
  KivFp_Fault fault = NewFault();
  ASSERT_EQ(KivFp_ReadRecordViews(ansi.data(), ansi.size(), &views, &fault), KIVFP_OK);
  EXPECT_STREQ(fault.message, "ok");
  EXPECT_EQ(views.format, uint32_t(KIVFP_FORMAT_ANSI381));
  ASSERT_EQ(views.count, 2u);
  EXPECT_EQ(views.views[0].fingerPosition, 7u);
  EXPECT_EQ(views.views[1].fingerPosition, 8u);
  EXPECT_EQ(views.views[1].quality, 71u);
  EXPECT_EQ(views.views[0].compression, uint32_t(KIVFP_DATA_WSQ));
  EXPECT_EQ(views.views[0].resolutionH, 500u);
  EXPECT_EQ(views.views[0].width, 388u);
  EXPECT_EQ(views.views[0].data[0], 0xFF);
  EXPECT_EQ(views.views[0].data[1], 0xA0);
  KivFp_FreeRecordViews(&views);
  EXPECT_EQ(views.count, 0u);
  EXPECT_EQ(views.views, nullptr);

  ASSERT_EQ(KivFp_ReadRecordViews(an2k.data(), an2k.size(), &views, nullptr), KIVFP_OK);
  ASSERT_EQ(views.count, 2u);
  EXPECT_EQ(views.views[0].quality, KIVFP_NO_QUALITY);  // a Type-4 has none
  Bytes stream;
  if (kivtest::ReadFileBytes(kivtest::CorpusDir() + "/nbis-valid1.11-t14-04.wsq", &stream)) {
    EXPECT_EQ(Bytes(views.views[1].data, views.views[1].data + views.views[1].length), stream);
  }
  KivFp_FreeRecordViews(&views);
  KivFp_FreeRecordViews(&views);  // an emptied set
  KivFp_FreeRecordViews(nullptr);
}

TEST(FingerprintFormats, ConvertsWithTheCallersOptions) {
  const Bytes own = RawRecord(2);
  KivFp_ConvertOptions options{};
  options.structSize = sizeof options;
  options.flags = KIVFP_CONVERT_PRODUCT_ID;
  options.productOwner = 0x0102;
  options.productType = 0x0304;
  uint8_t* ansi = nullptr;
  uint32_t length = 0, warnings = 7;
  ASSERT_EQ(KivFp_ConvertRecord(own.data(), own.size(), KIVFP_FORMAT_ANSI381, &options, &ansi,
                                &length, &warnings, nullptr),
            KIVFP_OK);
  EXPECT_EQ(warnings, 0u);
  ASSERT_EQ(length, own.size() + 4);
  EXPECT_EQ(Bytes(ansi + 14, ansi + 18), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Bytes(ansi + length - 256, ansi + length), Bytes(256, 0x77));

  // Back, with the product ID named in a warning; the same record as before.
  uint8_t* back = nullptr;
  uint32_t backLength = 0;
  ASSERT_EQ(KivFp_ConvertRecord(ansi, length, KIVFP_FORMAT_ISO2005, nullptr, &back, &backLength,
                                &warnings, nullptr),
            KIVFP_OK);
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(Bytes(back, back + backLength), own);
  KivFp_FreeRecord(back);
  KivFp_FreeRecord(ansi);

  // Type-1 fields from the options.
  options = KivFp_ConvertOptions{};
  options.structSize = sizeof options;
  options.origin = "ORI77";
  options.date = "20270103";
  uint8_t* an2k = nullptr;
  ASSERT_EQ(KivFp_ConvertRecord(own.data(), own.size(), KIVFP_FORMAT_AN2K, &options, &an2k, &length,
                                nullptr, nullptr),
            KIVFP_OK);
  const std::string text(an2k, an2k + length);
  EXPECT_NE(text.find("1.005:20270103\x1D"), std::string::npos);
  EXPECT_NE(text.find("1.008:ORI77\x1D"), std::string::npos);
  EXPECT_NE(text.find("14.004:ORI77\x1D"), std::string::npos);
  KivFp_FreeRecord(an2k);
}

TEST(FingerprintFormats, RefusalsNameTheirStatusAndReason) {
  const Bytes palm = RawRecord(25);
  Bytes cut = RawRecord(2);
  cut.resize(cut.size() - 1);
  const Bytes pgm = {'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', ' ', 0};
  KivFp_ConvertOptions small{};
  small.structSize = sizeof small - 1;
  KivFp_ConvertOptions badMonth{};
  badMonth.structSize = sizeof badMonth;
  badMonth.captureMonth = 256;
  struct Case {
    const char* what;
    const Bytes* record;
    uint32_t target;
    const KivFp_ConvertOptions* options;
    int32_t status;
    const char* message;
  } cases[] = {
      {"a palm in a transaction", &palm, KIVFP_FORMAT_AN2K, nullptr, KIVFP_FORMAT_REFUSED,
       "view 1 finger position: 25, not 0 to 15, 19 or 40 to 50"},
      {"no record at all", &pgm, KIVFP_FORMAT_ISO2011, nullptr, KIVFP_FORMAT_UNKNOWN_RECORD,
       "not a record of a known format"},
      {"a record cut short", &cut, KIVFP_FORMAT_ISO2011, nullptr, KIVFP_FORMAT_UNREADABLE,
       "view 1 length: 270 bytes from offset 32 run past the end of the record (301 bytes)"},
      {"no such target", &palm, 9, nullptr, KIVFP_BAD_ARGUMENT, "bad argument"},
      {"options from a smaller header", &palm, KIVFP_FORMAT_ISO2011, &small, KIVFP_BAD_ARGUMENT,
       "bad argument"},
      {"a month beyond its byte", &palm, KIVFP_FORMAT_ISO2011, &badMonth, KIVFP_BAD_ARGUMENT,
       "bad argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    uint32_t length = 0;
    KivFp_Fault fault = NewFault();
    EXPECT_EQ(KivFp_ConvertRecord(c.record->data(), c.record->size(), c.target, c.options, &out,
                                  &length, nullptr, &fault),
              c.status);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(fault.status, c.status);
    EXPECT_STREQ(fault.message, c.message);
  }
  KivFp_RecordViews views{};
  EXPECT_EQ(KivFp_ReadRecordViews(cut.data(), cut.size(), &views, nullptr),
            KIVFP_FORMAT_UNREADABLE);
  EXPECT_EQ(views.views, nullptr);
  EXPECT_EQ(KivFp_ReadRecordViews(nullptr, 10, &views, nullptr), KIVFP_BAD_ARGUMENT);
  EXPECT_EQ(KivFp_ReadRecordViews(cut.data(), cut.size(), nullptr, nullptr), KIVFP_BAD_ARGUMENT);
  EXPECT_STREQ(KivFp_StatusName(KIVFP_FORMAT_REFUSED), "value the target format forbids");
}

TEST(FingerprintFormats, AFailedAllocationLeavesNothingAllocated) {
  const Bytes record = RawRecord(2);
  const long live = kiv::LiveAllocations();
  kivtest::FailEachAllocation([&](long, kivtest::FailingAllocation& failure) {
    KivFp_RecordViews views{};
    const int32_t status = KivFp_ReadRecordViews(record.data(), record.size(), &views, nullptr);
    if (failure.End()) {
      EXPECT_EQ(status, KIVFP_NO_MEMORY);
      EXPECT_EQ(views.views, nullptr);
    } else {
      EXPECT_EQ(status, KIVFP_OK);
    }
    KivFp_FreeRecordViews(&views);
    EXPECT_EQ(kiv::LiveAllocations(), live);
  });
  kivtest::FailEachAllocation([&](long, kivtest::FailingAllocation& failure) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    const int32_t status = KivFp_ConvertRecord(record.data(), record.size(), KIVFP_FORMAT_ISO2011,
                                               nullptr, &out, &length, nullptr, nullptr);
    EXPECT_EQ(status, failure.End() ? KIVFP_NO_MEMORY : KIVFP_OK);
    KivFp_FreeRecord(out);
    EXPECT_EQ(kiv::LiveAllocations(), live);
  });
}

// Conversions on several threads at once give each thread the bytes one thread alone gets.
TEST(FingerprintFormats, ConversionsRunOnManyThreadsAtOnce) {
  const Bytes source = RawRecord(2);
  std::vector<Bytes> alone(4);
  for (uint32_t t = 0; t < 4; ++t) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(KivFp_ConvertRecord(source.data(), source.size(), KIVFP_FORMAT_ISO2005 + t, nullptr,
                                  &out, &length, nullptr, nullptr),
              KIVFP_OK);
    alone[t].assign(out, out + length);
    KivFp_FreeRecord(out);
  }
  std::vector<std::vector<Bytes>> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        const uint32_t t = uint32_t(round + i) % 4;
        uint8_t* out = nullptr;
        uint32_t length = 0;
        KivFp_RecordViews views{};
        if (KivFp_ConvertRecord(source.data(), source.size(), KIVFP_FORMAT_ISO2005 + t, nullptr,
                                &out, &length, nullptr, nullptr) != KIVFP_OK ||
            KivFp_ReadRecordViews(out, length, &views, nullptr) != KIVFP_OK) {
          seen[i].push_back({});
        } else if (t != 3) {  // a transaction's date and control number come from the clock
          seen[i].push_back(Bytes(out, out + length));
        }
        KivFp_FreeRecordViews(&views);
        KivFp_FreeRecord(out);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    size_t k = 0;
    for (int round = 0; round < 20; ++round) {
      const uint32_t t = uint32_t(round + i) % 4;
      if (t == 3) continue;
      ASSERT_LT(k, seen[i].size());
      EXPECT_EQ(seen[i][k++], alone[t]) << "thread " << i << " round " << round;
    }
  }
}

}  // namespace
