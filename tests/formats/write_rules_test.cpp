// Writing a record in each format: a field the target cannot hold is named in a warning, a value
// it forbids is an error (and nothing is written), and what the source lacks comes from the
// options, with their documented defaults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/byte_fields.h"

namespace {

namespace fmt = kiv::formats;
using fmt::Format;
using kivtest::Bytes;

// A 2011 record of one 4 x 2 raw view of finger 2, quality 80 without a named algorithm.
fmt::FingerRecord OneView(Format format = Format::kIso2011) {
  fmt::FingerRecord r;
  r.format = format;
  fmt::FingerView v;
  v.finger = 2;
  v.width = 4;
  v.height = 2;
  v.data = Bytes(8, 0x80);
  v.quality.push_back(fmt::QualityBlock{80, 0, 0, false});
  r.views.push_back(v);
  return r;
}

const fmt::Finding* FindingOf(const fmt::WriteResult& w, const std::string& field) {
  for (const fmt::Finding& f : w.findings) {
    if (f.field.find(field) != std::string::npos) return &f;
  }
  return nullptr;
}

TEST(WriteRules, LostFieldsWarnAndForbiddenValuesFail) {
  struct Case {
    const char* what;
    Format target;
    std::function<void(fmt::FingerRecord*)> change;
    fmt::Severity severity;
    const char* field;
  } cases[] = {
      {"2005 has no capture time", Format::kIso2005,
       [](fmt::FingerRecord* r) {
         r->views[0].captured.year = 2025, r->views[0].captured.month = 1,
         r->views[0].captured.day = 2;
       },
       fmt::Severity::kWarning, "capture date and time"},
      {"ANSI has no certification blocks", Format::kAnsi381,
       [](fmt::FingerRecord* r) {
         r->views[0].certifications.push_back({1, 2});
       },
       fmt::Severity::kWarning, "certification blocks"},
      {"2005 keeps one quality block", Format::kIso2005,
       [](fmt::FingerRecord* r) {
         r->views[0].quality.push_back({60, 1, 1, true});
       },
       fmt::Severity::kWarning, "quality blocks after the first"},
      {"2005 has no failed score", Format::kIso2005,
       [](fmt::FingerRecord* r) { r->views[0].quality[0].score = 255; }, fmt::Severity::kWarning,
       "quality"},
      {"2011 has no CBEFF product ID", Format::kIso2011,
       [](fmt::FingerRecord* r) { r->format = Format::kAnsi381, r->productOwner = 1; },
       fmt::Severity::kWarning, "CBEFF product ID"},
      {"the transaction has no device vendor", Format::kAnsiNist,
       [](fmt::FingerRecord* r) { r->views[0].deviceVendor = 0x1234; }, fmt::Severity::kWarning,
       "capture device"},
      {"a transaction's fingerprint record holds no palm", Format::kAnsiNist,
       [](fmt::FingerRecord* r) { r->views[0].finger = 25; }, fmt::Severity::kError,
       "finger position"},
      {"2005 has no plain thumb code 11", Format::kIso2005,
       [](fmt::FingerRecord* r) { r->views[0].finger = 11; }, fmt::Severity::kError,
       "finger position"},
      {"2005 has no latent impression", Format::kIso2005,
       [](fmt::FingerRecord* r) { r->views[0].impression = 4; }, fmt::Severity::kError,
       "impression type"},
      {"2005 holds one resolution for all views", Format::kIso2005,
       [](fmt::FingerRecord* r) { r->views.push_back(r->views[0]), r->views[1].imageH = 250; },
       fmt::Severity::kError, "resolution"},
      {"2005 holds one compression for all views", Format::kIso2005,
       [](fmt::FingerRecord* r) {
         r->views.push_back(r->views[0]), r->views[1].compression = fmt::Compression::kWsq;
       },
       fmt::Severity::kError, "compression"},
      {"a vendor's compression has no code anywhere", Format::kIso2011,
       [](fmt::FingerRecord* r) { r->views[0].compression = fmt::Compression::kOther; },
       fmt::Severity::kError, "compression"},
      {"the transaction has no bit-packed images", Format::kAnsiNist,
       [](fmt::FingerRecord* r) { r->views[0].compression = fmt::Compression::kRawBitPacked; },
       fmt::Severity::kError, "CGA"},
      {"2011 has no scale-less images", Format::kIso2011,
       [](fmt::FingerRecord* r) { r->views[0].scaleUnits = 0; }, fmt::Severity::kError,
       "scale units"},
      {"the IDCs of a transaction run to 99", Format::kAnsiNist,
       [](fmt::FingerRecord* r) { r->views.resize(100, r->views[0]); }, fmt::Severity::kError,
       "CNT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fmt::FingerRecord r = OneView();
    c.change(&r);
    const fmt::WriteResult w = fmt::WriteRecord(r, c.target, {});
    const fmt::Finding* f = FindingOf(w, c.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->severity, c.severity) << f->message;
    const bool refused = c.severity == fmt::Severity::kError;
    EXPECT_EQ(w.ok, !refused);
    EXPECT_EQ(w.bytes.empty(), refused);
  }
}

// The same view in every format writes without a finding and reads back alike.
TEST(WriteRules, APlainViewWritesCleanlyEverywhere) {
  fmt::WriteOptions o;
  o.date = "20270103";
  o.control = "1";
  for (Format target : {Format::kIso2005, Format::kAnsi381, Format::kIso2011, Format::kAnsiNist}) {
    SCOPED_TRACE(fmt::FormatKey(target));
    const fmt::WriteResult w = fmt::WriteRecord(OneView(Format::kIso2005), target, o);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(w.findings.empty()) << w.findings[0].message;
    EXPECT_TRUE(fmt::CheckRecordBytes(target, w.bytes.data(), w.bytes.size()).empty());
  }
}

TEST(WriteOptions, AnAnsiRecordNamesAProductOwner) {
  // Default for a source without one; an ANSI source's own non-zero ID; the option over both.
  fmt::FingerRecord iso = OneView(Format::kIso2005);
  fmt::FingerRecord ansi = OneView(Format::kAnsi381);
  ansi.productOwner = 0x0001;
  ansi.productType = 0x000F;
  fmt::WriteOptions given;
  given.productIdGiven = true;
  given.productOwner = 0x0102;
  given.productType = 0x0304;
  struct Case {
    const fmt::FingerRecord* source;
    fmt::WriteOptions options;
    Bytes id;
  } cases[] = {
      {&iso, {}, {0x4B, 0x56, 0x00, 0x01}},
      {&ansi, {}, {0x00, 0x01, 0x00, 0x0F}},
      {&ansi, given, {0x01, 0x02, 0x03, 0x04}},
      {&iso, given, {0x01, 0x02, 0x03, 0x04}},
  };
  for (const Case& c : cases) {
    const fmt::WriteResult w = fmt::WriteRecord(*c.source, Format::kAnsi381, c.options);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(Bytes(w.bytes.begin() + 14, w.bytes.begin() + 18), c.id);
  }
}

TEST(WriteOptions, A2011RecordTakesCaptureTimeDeviceAndQualityAlgorithmFromThem) {
  // The first representation starts at byte 16: its capture time at 20, device at 29, quality
  // blocks at 34.
  const fmt::FingerRecord iso = OneView(Format::kIso2005);
  fmt::WriteResult w = fmt::WriteRecord(iso, Format::kIso2011, {});
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(Bytes(w.bytes.begin() + 20, w.bytes.begin() + 29), Bytes(9, 0xFF));  // not known
  EXPECT_EQ(Bytes(w.bytes.begin() + 29, w.bytes.begin() + 34), (Bytes{0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(w.bytes.begin() + 34, w.bytes.begin() + 40), (Bytes{1, 80, 0, 0, 0, 0}));

  fmt::WriteOptions o;
  o.capturedGiven = true;
  o.captured = fmt::CaptureTime{2026, 12, 31, 23, 59, 58, 999};
  o.deviceTechnology = 7;
  o.deviceVendor = 0x1234;
  o.qualityVendor = 0x4B56;
  o.qualityAlgorithm = 0x0002;
  fmt::FingerRecord withDevice = iso;
  withDevice.deviceId = 0x0042;  // becomes the device type
  w = fmt::WriteRecord(withDevice, Format::kIso2011, o);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(Bytes(w.bytes.begin() + 20, w.bytes.begin() + 29),
            (Bytes{0x07, 0xEA, 12, 31, 23, 59, 58, 0x03, 0xE7}));
  EXPECT_EQ(Bytes(w.bytes.begin() + 29, w.bytes.begin() + 34), (Bytes{7, 0x12, 0x34, 0x00, 0x42}));
  EXPECT_EQ(Bytes(w.bytes.begin() + 34, w.bytes.begin() + 40), (Bytes{1, 80, 0x4B, 0x56, 0, 2}));

  // A quality block that names its algorithm keeps it.
  fmt::FingerRecord named = OneView();
  named.views[0].quality[0] = fmt::QualityBlock{80, 0x0101, 0x0009, true};
  w = fmt::WriteRecord(named, Format::kIso2011, o);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(Bytes(w.bytes.begin() + 34, w.bytes.begin() + 40), (Bytes{1, 80, 1, 1, 0, 9}));
}

// The fields of a tagged record of a transaction, by number ("1.004" -> "FIR").
std::string FieldOf(const Bytes& b, const std::string& tag) {
  const std::string text(b.begin(), b.end());
  const std::string key = std::string(1, char(0x1D)) + tag + ":";
  const size_t at = text.find(key);
  if (at == std::string::npos) return "(none)";
  const size_t from = at + key.size();
  return text.substr(from, text.find_first_of("\x1C\x1D", from) - from);
}

TEST(WriteOptions, ATransactionTakesItsType1FieldsFromThemOrItsSource) {
  fmt::WriteOptions o;
  o.date = "20270103";
  o.control = "TCN1";
  fmt::WriteResult w = fmt::WriteRecord(OneView(Format::kIso2005), Format::kAnsiNist, o);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(FieldOf(w.bytes, "1.002"), "0500");
  EXPECT_EQ(FieldOf(w.bytes, "1.003"),
            "1\x1F"
            "2\x1E"
            "2\x1F"
            "00\x1E"
            "14\x1F"
            "01");
  EXPECT_EQ(FieldOf(w.bytes, "1.004"), "FIR");
  EXPECT_EQ(FieldOf(w.bytes, "1.005"), "20270103");
  EXPECT_EQ(FieldOf(w.bytes, "1.007"), "UNKNOWN");
  EXPECT_EQ(FieldOf(w.bytes, "1.008"), "UNKNOWN");
  EXPECT_EQ(FieldOf(w.bytes, "1.009"), "TCN1");
  EXPECT_EQ(FieldOf(w.bytes, "14.004"), "UNKNOWN");   // SRC: the originating agency
  EXPECT_EQ(FieldOf(w.bytes, "14.005"), "20270103");  // FCD: no capture date, the date
  EXPECT_EQ(FieldOf(w.bytes, "14.011"), "NONE");
  EXPECT_EQ(FieldOf(w.bytes, "14.024"),
            "2\x1F"
            "80\x1F"
            "0000\x1F"
            "0");

  // A transaction source keeps its fields; given options win.
  const fmt::ReadResult back = fmt::ReadRecord(w.bytes.data(), w.bytes.size());
  ASSERT_TRUE(back.ok);
  fmt::WriteOptions given;
  given.origin = "ORI9";
  given.transactionType = "CAR";
  w = fmt::WriteRecord(back.record, Format::kAnsiNist, given);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(FieldOf(w.bytes, "1.004"), "CAR");
  EXPECT_EQ(FieldOf(w.bytes, "1.005"), "20270103");
  EXPECT_EQ(FieldOf(w.bytes, "1.008"), "ORI9");
  EXPECT_EQ(FieldOf(w.bytes, "1.009"), "TCN1");
  EXPECT_EQ(FieldOf(w.bytes, "14.004"), "ORI9");

  o.date = "2027-01-03";
  w = fmt::WriteRecord(OneView(), Format::kAnsiNist, o);
  EXPECT_FALSE(w.ok);
}

}  // namespace

namespace {

// A transaction's image is its record's last field, 999, up to the final FS; some writers put
// text in fields numbered 999 before it. Image data that would read back that way, as text, a
// GS and "14.999:", is refused; every other image reads back whole.
TEST(WriteRules, ATransactionsImageReadsBackWholeOrIsRefused) {
  struct Case {
    const char* what;
    std::string data;
    bool written;
  } cases[] = {
      {"binary bytes, a GS and 14.999:",
       std::string("\x01\xFF\x1D"
                   "14.999:ab",
                   12),
       true},
      {"text, a GS and another field's tag",
       "ab\x1D"
       "14.013:cd",
       true},
      {"text, a GS and a tag cut short",
       "ab\x1D"
       "14.999",
       true},
      {"text, a GS and 14.999:",
       "ab\x1D"
       "14.999:cd",
       false},
      {"a GS and 14.999: at once",
       "\x1D"
       "14.999:cd",
       false},
  };
  fmt::WriteOptions o;
  o.date = "20270103";
  o.control = "1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fmt::FingerRecord r = OneView(Format::kIso2005);
    r.views[0].data.assign(c.data.begin(), c.data.end());
    const fmt::WriteResult w = fmt::WriteRecord(r, Format::kAnsiNist, o);
    EXPECT_EQ(w.ok, c.written);
    if (!w.ok) {
      ASSERT_NE(FindingOf(w, "14.999"), nullptr);
      EXPECT_EQ(FindingOf(w, "14.999")->rule, "image-field");
      continue;
    }
    const fmt::ReadResult back = fmt::ReadRecord(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.record.views.at(0).data, r.views[0].data);
  }
}

}  // namespace
