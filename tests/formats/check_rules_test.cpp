// Each format's own rules on a record's bytes: a good record of each format passes, one broken
// field at a time is found by its rule at its byte, recognising goes by the content alone, and a
// record cut short anywhere is refused, never read past its end.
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

// A record of two 4 x 2 raw views (fingers 2 and 3) in the format.
Bytes GoodRecord(Format format) {
  fmt::FingerRecord r;
  r.format = Format::kIso2005;
  r.acquisitionLevel = 30;
  for (uint8_t finger : {2, 3}) {
    fmt::FingerView v;
    v.finger = finger;
    v.width = 4;
    v.height = 2;
    v.data = Bytes(8, 0x80);
    v.quality.push_back(fmt::QualityBlock{70, 0, 0, false});
    r.views.push_back(v);
  }
  fmt::WriteOptions o;
  o.date = "20270103";
  o.control = "1";
  const fmt::WriteResult w = fmt::WriteRecord(r, format, o);
  EXPECT_TRUE(w.ok);
  return w.bytes;
}

// The offset of the text after a tag ("1.003:") in a transaction.
size_t ValueAt(const Bytes& b, const std::string& tag) {
  const std::string text(b.begin(), b.end());
  return text.find(tag + ":") + tag.size() + 1;
}

TEST(CheckRules, OneBrokenFieldIsFoundByItsRuleAtItsByte) {
  struct Case {
    const char* what;
    Format format;
    std::function<void(Bytes*)> damage;
    const char* rule;
    fmt::Severity severity;
  } cases[] = {
      {"ANSI record length", Format::kAnsi381, [](Bytes* b) { (*b)[13] ^= 1; }, "record-length",
       fmt::Severity::kError},
      {"ANSI product owner 0", Format::kAnsi381, [](Bytes* b) { (*b)[14] = (*b)[15] = 0; },
       "product-id", fmt::Severity::kWarning},
      {"ANSI count of images neither views nor fingers", Format::kAnsi381,
       [](Bytes* b) { (*b)[22] = 7; }, "finger-count", fmt::Severity::kError},
      {"ANSI acquisition level", Format::kAnsi381, [](Bytes* b) { (*b)[21] = 33; },
       "acquisition-level", fmt::Severity::kError},
      {"ANSI quality", Format::kAnsi381, [](Bytes* b) { (*b)[36 + 7] = 101; }, "quality",
       fmt::Severity::kError},
      {"ANSI view number beyond the count", Format::kAnsi381, [](Bytes* b) { (*b)[36 + 6] = 2; },
       "view-number", fmt::Severity::kError},
      {"2011 number of representations", Format::kIso2011, [](Bytes* b) { (*b)[13] = 3; },
       "representation-count", fmt::Severity::kError},
      {"2011 distinct positions", Format::kIso2011, [](Bytes* b) { (*b)[15] = 1; },
       "position-count", fmt::Severity::kError},
      {"2011 capture month 13", Format::kIso2011,
       [](Bytes* b) { (*b)[20] = 0x07, (*b)[21] = 0xE9, (*b)[22] = 13; }, "capture-time",
       fmt::Severity::kError},
      {"2011 quality score 150", Format::kIso2011, [](Bytes* b) { (*b)[35] = 150; }, "quality",
       fmt::Severity::kError},
      {"2011 representation number twice", Format::kIso2011,
       [](Bytes* b) {
         const size_t second =
             16 + ((size_t((*b)[16]) << 24) | ((*b)[17] << 16) | ((*b)[18] << 8) | (*b)[19]);
         (*b)[second + 25] = 1;
       },
       "representation-number", fmt::Severity::kError},
      {"transaction directory counts 4 records", Format::kAnsiNist,
       [](Bytes* b) { (*b)[ValueAt(*b, "1.003") + 2] = '4'; }, "directory", fmt::Severity::kError},
      {"transaction IDC unlike the directory's", Format::kAnsiNist,
       [](Bytes* b) { (*b)[ValueAt(*b, "14.002") + 1] = '7'; }, "idc", fmt::Severity::kError},
      {"transaction date", Format::kAnsiNist, [](Bytes* b) { (*b)[ValueAt(*b, "1.005")] = 'X'; },
       "field-value", fmt::Severity::kError},
      {"Type-14 scale units 3", Format::kAnsiNist,
       [](Bytes* b) { (*b)[ValueAt(*b, "14.008")] = '3'; }, "scale-units", fmt::Severity::kError},
      {"Type-14 impression type 9", Format::kAnsiNist,
       [](Bytes* b) { (*b)[ValueAt(*b, "14.003")] = '9'; }, "impression-type",
       fmt::Severity::kError},
      {"bytes after the last record", Format::kAnsiNist, [](Bytes* b) { b->push_back(0); },
       "trailing-bytes", fmt::Severity::kError},
      {"a record longer than the file", Format::kAnsiNist, [](Bytes* b) { b->pop_back(); },
       "record-layout", fmt::Severity::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes record = GoodRecord(c.format);
    ASSERT_TRUE(fmt::CheckRecordBytes(c.format, record.data(), record.size()).empty());
    c.damage(&record);
    const std::vector<fmt::Finding> findings =
        fmt::CheckRecordBytes(c.format, record.data(), record.size());
    bool found = false;
    for (const fmt::Finding& f : findings) {
      if (f.rule == c.rule && f.severity == c.severity) found = true;
    }
    EXPECT_TRUE(found) << (findings.empty() ? "no findings"
                                            : findings[0].rule + ": " + findings[0].message);
  }
}

TEST(CheckRules, FormatsAreRecognisedByTheirContent) {
  struct Case {
    const char* what;
    Bytes bytes;
    Format format;
  } cases[] = {
      {"2005", GoodRecord(Format::kIso2005), Format::kIso2005},
      {"ANSI", GoodRecord(Format::kAnsi381), Format::kAnsi381},
      {"2011", GoodRecord(Format::kIso2011), Format::kIso2011},
      {"transaction", GoodRecord(Format::kAnsiNist), Format::kAnsiNist},
      {"another version", {'F', 'I', 'R', 0, '0', '3', '0', 0, 0, 0}, Format::kUnknown},
      {"a PGM", {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0}, Format::kUnknown},
      {"a Type-1 without its length", {'1', '.', '0', '0', '1', ':', 0x1D}, Format::kUnknown},
      {"nothing", {}, Format::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fmt::RecogniseFormat(c.bytes.data(), c.bytes.size()), c.format);
  }
}

// Every prefix of a good record is refused by its format's reader (the sanitizer builds see any
// read past the bytes given), except the whole.
TEST(CheckRules, ARecordCutShortAnywhereIsRefused) {
  for (Format format : {Format::kIso2005, Format::kAnsi381, Format::kIso2011, Format::kAnsiNist}) {
    SCOPED_TRACE(fmt::FormatKey(format));
    const Bytes record = GoodRecord(format);
    for (size_t n = 0; n < record.size(); ++n) {
      const Bytes cut(record.begin(), record.begin() + n);
      const bool read = fmt::ReadRecordAs(format, cut.data(), cut.size()).ok;
      const size_t errors = fmt::CountFindings(
          fmt::CheckRecordBytes(format, cut.data(), cut.size()), fmt::Severity::kError);
      EXPECT_FALSE(read && errors == 0) << n << " bytes";
    }
    EXPECT_TRUE(fmt::ReadRecordAs(format, record.data(), record.size()).ok);
  }
}

// Every byte of a good record of each format set in turn to values that break lengths and codes:
// reading, checking and writing back what reads never fail otherwise than by their findings
// (the sanitizer builds see any read past the bytes), and every finding names a listed rule.
TEST(CheckRules, DamagedRecordsAreReadCheckedAndWrittenWithinTheirBytes) {
  std::vector<Bytes> records;
  for (Format format : {Format::kIso2005, Format::kAnsi381, Format::kIso2011, Format::kAnsiNist})
    records.push_back(GoodRecord(format));
  for (const Bytes& good : records) {
    for (size_t at = 0; at < good.size(); ++at) {
      for (uint8_t value : {0x00, 0x01, 0x1C, 0x1D, 0x1E, 0x39, 0x7F, 0xFF}) {
        Bytes bad = good;
        bad[at] = value;
        const Format format = fmt::RecogniseFormat(bad.data(), bad.size());
        const fmt::ReadResult read = fmt::ReadRecord(bad.data(), bad.size());
        // Every finding of the other formats' checks carries a rule that --rules lists.
        for (const fmt::Finding& f : fmt::CheckRecordBytes(format, bad.data(), bad.size())) {
          if (format == Format::kIso2005 || format == Format::kUnknown) continue;
          bool listed = false;
          for (const fmt::FormatRule& rule : fmt::FormatRules()) listed |= f.rule == rule.name;
          EXPECT_TRUE(listed) << f.rule;
        }
        if (!read.ok) continue;
        for (Format target :
             {Format::kIso2005, Format::kAnsi381, Format::kIso2011, Format::kAnsiNist}) {
          fmt::WriteOptions o;
          o.date = "20270103";
          o.control = "1";
          const fmt::WriteResult w = fmt::WriteRecord(read.record, target, o);
          if (w.ok) {
            EXPECT_TRUE(fmt::ReadRecord(w.bytes.data(), w.bytes.size()).ok);
          }
        }
      }
    }
  }
}

}  // namespace
