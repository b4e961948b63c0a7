// The 2005 and ANSI readers find a record's views as the library's import does: the same views,
// in the same order, with the same header fields and data, for records whose views tile them,
// tile them only up to the stored length, or are counted by byte 18 x the first count of views;
// and they refuse what the import refuses. The ANSI record is the same layout behind its 4-byte
// product ID and reads the same views, except that its byte 22 counts views rather than fingers
// when the views do not tile the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "record/kiv_fir_ex.h"
#include "record/record_views.h"
#include "testkit/record_bytes.h"

namespace {

namespace fmt = kiv::formats;
using kivtest::Bytes;
using kivtest::ExactCopy;
using kivtest::Pattern;
using kivtest::RecordBytes;
using kivtest::TestView;

// The 2005 record as an ANSI one: the product ID after the record length, which grows by 4.
Bytes AsAnsi(const Bytes& iso) {
  Bytes ansi = iso;
  ansi.insert(ansi.begin() + kiv::kAnsiHeaderProductId, {0x4B, 0x56, 0x00, 0x01});
  kiv::WriteBigEndian48(ansi.data() + kiv::kHeaderRecordLength,
                        kiv::ReadBigEndian48(ansi.data() + kiv::kHeaderRecordLength) + 4);
  return ansi;
}

bool HasFinding(const std::vector<fmt::Finding>& findings, const std::string& rule,
                fmt::Severity severity) {
  for (const fmt::Finding& f : findings) {
    if (f.rule == rule && f.severity == severity) return true;
  }
  return false;
}

TEST(Fir2005Views, TheReadersFindTheViewsTheImportFinds) {
  // What a reader reads: the number of views (-1: refused) and whether the check finds bytes
  // after the views the general header counts.
  struct Reading {
    int views;
    bool trailingError;
  };
  struct Case {
    const char* what;
    uint8_t byte18;  // of the 2005 record; the ANSI one counts its views in byte 22
    std::vector<std::pair<uint8_t, uint8_t>> views;  // finger position, count of views
    size_t trailing;                                 // bytes after the last view
    bool counted;  // whether the stored length counts the trailing bytes
    int cut;       // views cut off the end of the bytes
    Reading iso, ansi;
  };
  const Case cases[] = {
      {"2 fingers x 3 views",
       2,
       {{3, 3}, {3, 3}, {3, 3}, {4, 3}, {4, 3}, {4, 3}},
       0,
       false,
       0,
       {6, false},
       {6, false}},
      {"byte 18 counts views",
       4,
       {{1, 2}, {1, 2}, {2, 2}, {2, 2}},
       0,
       false,
       0,
       {4, false},
       {4, false}},
      {"bytes after the stored length",
       2,
       {{1, 2}, {1, 2}, {2, 1}},
       5,
       false,
       0,
       {3, false},
       {3, false}},
      {"views that do not tile, counted",
       2,
       {{1, 2}, {1, 2}, {2, 2}, {2, 2}},
       1,
       true,
       0,
       {4, true},
       {4, true}},
      {"fewer views than fingers x count, not tiling",
       2,
       {{3, 3}, {3, 3}, {3, 3}, {4, 3}},
       1,
       true,
       0,
       {-1, false},
       {4, true}},
      {"first count of views 0, not tiling",
       1,
       {{1, 0}, {1, 0}},
       3,
       true,
       0,
       {-1, false},
       {2, true}},
      {"cut at a view boundary",
       2,
       {{1, 3}, {1, 3}, {1, 3}, {2, 3}, {2, 3}, {2, 3}},
       0,
       false,
       2,
       {-1, false},
       {-1, false}},
      {"fingers named, no view", 1, {}, 0, false, 0, {-1, false}, {0, false}},
      {"no fingers, no views", 0, {}, 0, false, 0, {0, false}, {0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestView> views;
    for (size_t i = 0; i < c.views.size(); ++i) {
      views.push_back(TestView{c.views[i].first, c.views[i].second, uint8_t(i + 1), uint16_t(i + 1),
                               1, Pattern(i + 1, uint8_t(i))});
    }
    Bytes iso = RecordBytes(c.byte18, 0, views);
    iso.insert(iso.end(), c.trailing, 0xEE);
    if (c.counted) kiv::WriteBigEndian48(iso.data() + kiv::kHeaderRecordLength, iso.size());
    Bytes ansi = AsAnsi(iso);
    ansi[kiv::kAnsiRecordHeader.fingerCount] = uint8_t(views.size());
    for (int i = 0; i < c.cut; ++i) {
      const size_t viewLength = 14 + views[views.size() - 1 - i].data.size();
      iso.resize(iso.size() - viewLength);
      ansi.resize(ansi.size() - viewLength);
    }

    // The 2005 reader reads what the library's import reads.
    kiv::CKivFIREx imported;
    const kiv::Status parsed = imported.Parse(ExactCopy(iso, iso.size()).get(), iso.size());
    ASSERT_EQ(parsed == kiv::kOk ? int(imported.SlotCount()) : -1, c.iso.views);
    for (fmt::Format format : {fmt::Format::kIso2005, fmt::Format::kAnsi381}) {
      SCOPED_TRACE(fmt::FormatKey(format));
      const bool isIso = format == fmt::Format::kIso2005;
      const Bytes& bytes = isIso ? iso : ansi;
      const Reading& expected = isIso ? c.iso : c.ansi;
      const fmt::ReadResult read =
          fmt::ReadRecordAs(format, ExactCopy(bytes, bytes.size()).get(), bytes.size());
      const std::vector<fmt::Finding> check =
          fmt::CheckRecordBytes(format, bytes.data(), bytes.size());
      EXPECT_EQ(HasFinding(check, "trailing-bytes", fmt::Severity::kError), expected.trailingError);
      if (expected.views < 0) {
        EXPECT_FALSE(read.ok);
        EXPECT_GT(fmt::CountFindings(read.findings, fmt::Severity::kError), 0u);
        continue;
      }
      ASSERT_TRUE(read.ok) << read.findings[0].message;
      ASSERT_EQ(read.record.views.size(), size_t(expected.views));
      for (size_t i = 0; i < read.record.views.size(); ++i) {
        SCOPED_TRACE(i);
        const fmt::FingerView& v = read.record.views[i];
        EXPECT_EQ(v.finger, views[i].fingerPosition);
        EXPECT_EQ(v.viewNumber, views[i].viewNumber);
        EXPECT_EQ(v.width, views[i].width);
        EXPECT_EQ(v.data, views[i].data);
        if (isIso) {
          EXPECT_EQ(v.data, Bytes(imported.views[i].data,
                                  imported.views[i].data + kiv::ViewDataLength(imported.views[i])));
        }
      }
    }
  }
}

// Recognising a record as 2005 or ANSI goes by which general header the views tile from.
TEST(Fir2005Views, TheViewsTellTheTwoHeadersApart) {
  const Bytes iso = RecordBytes(1, 0, {TestView{1, 1, 1, 2, 2, Pattern(4, 1)}});
  EXPECT_EQ(fmt::RecogniseFormat(iso.data(), iso.size()), fmt::Format::kIso2005);
  const Bytes ansi = AsAnsi(iso);
  EXPECT_EQ(fmt::RecogniseFormat(ansi.data(), ansi.size()), fmt::Format::kAnsi381);
}

}  // namespace
