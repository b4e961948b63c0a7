// The 2011 record's layout, checked against bytes laid out here field by field from the
// format's table (16-byte general header; representation: length, capture date and time,
// device technology, vendor and type, quality blocks, certification blocks when flagged, finger
// position, representation number, scale units, scan and image resolutions, bit depth,
// compression, impression type, line lengths, image data length, image data, extended data),
// apart from the reader and the writer: the reader must find every value where the table puts
// it, and the writer must lay a record out byte for byte as the table does.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/byte_fields.h"

namespace {

using kivtest::AppendBigEndian;
using kivtest::Bytes;
namespace fmt = kiv::formats;

// One representation's values, as the table lists them.
struct Representation {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  uint16_t millisecond;
  uint8_t technology;
  uint16_t vendor, type;
  std::vector<std::array<uint16_t, 3>> quality;       // score, vendor, algorithm
  std::vector<std::array<uint16_t, 2>> certificates;  // authority, scheme
  uint8_t finger, number, units;
  uint16_t scanH, scanV, imageH, imageV;
  uint8_t depth, compression, impression;
  uint16_t width, height;
  Bytes data, extended;
};

Bytes LayOut(const std::vector<Representation>& reps, bool certified) {
  Bytes body;
  for (const Representation& r : reps) {
    Bytes b;
    AppendBigEndian(b, r.year, 2);
    b.push_back(r.month);
    b.push_back(r.day);
    b.push_back(r.hour);
    b.push_back(r.minute);
    b.push_back(r.second);
    AppendBigEndian(b, r.millisecond, 2);
    b.push_back(r.technology);
    AppendBigEndian(b, r.vendor, 2);
    AppendBigEndian(b, r.type, 2);
    b.push_back(uint8_t(r.quality.size()));
    for (const auto& q : r.quality) {
      b.push_back(uint8_t(q[0]));
      AppendBigEndian(b, q[1], 2);
      AppendBigEndian(b, q[2], 2);
    }
    if (certified) {
      b.push_back(uint8_t(r.certificates.size()));
      for (const auto& c : r.certificates) {
        AppendBigEndian(b, c[0], 2);
        b.push_back(uint8_t(c[1]));
      }
    }
    b.push_back(r.finger);
    b.push_back(r.number);
    b.push_back(r.units);
    AppendBigEndian(b, r.scanH, 2);
    AppendBigEndian(b, r.scanV, 2);
    AppendBigEndian(b, r.imageH, 2);
    AppendBigEndian(b, r.imageV, 2);
    b.push_back(r.depth);
    b.push_back(r.compression);
    b.push_back(r.impression);
    AppendBigEndian(b, r.width, 2);
    AppendBigEndian(b, r.height, 2);
    AppendBigEndian(b, r.data.size(), 4);
    b.insert(b.end(), r.data.begin(), r.data.end());
    b.insert(b.end(), r.extended.begin(), r.extended.end());
    AppendBigEndian(body, b.size() + 4, 4);
    body.insert(body.end(), b.begin(), b.end());
  }
  Bytes record = {'F', 'I', 'R', 0, '0', '2', '0', 0};
  AppendBigEndian(record, 16 + body.size(), 4);
  AppendBigEndian(record, reps.size(), 2);
  record.push_back(certified ? 1 : 0);
  record.push_back(2);  // distinct finger positions of the records below
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// Two representations that differ in every field: one certified with two quality blocks and
// extended data, the other with no quality block.
std::vector<Representation> TwoRepresentations() {
  Representation a{2024,
                   2,
                   29,
                   13,
                   45,
                   7,
                   321,
                   4,
                   0x1234,
                   0x5678,
                   {{{87, 0x4B56, 0x0002}}, {{255, 0x0101, 0x0003}}},
                   {{{0x00AB, 7}}},
                   2,
                   1,
                   1,
                   500,
                   500,
                   500,
                   500,
                   8,
                   0,
                   1,
                   3,
                   2,
                   {1, 2, 3, 4, 5, 6},
                   {0xEE, 0xDD}};
  Representation b{0xFFFF, 0xFF,   0xFF, 0xFF, 0xFF,
                   0xFF,   0xFFFF, 0,    0,    0,
                   {},     {},     7,    2,    2,
                   394,    394,    197,  197,  8,
                   6,      8,      640,  480,  {0x89, 'P', 'N', 'G'},
                   {}};
  return {a, b};
}

TEST(Iso2011Layout, TheReaderFindsEveryFieldWhereTheTablePutsIt) {
  const Bytes record = LayOut(TwoRepresentations(), true);
  EXPECT_EQ(fmt::RecogniseFormat(record.data(), record.size()), fmt::Format::kIso2011);
  const fmt::ReadResult r = fmt::ReadRecord(record.data(), record.size());
  ASSERT_TRUE(r.ok) << r.findings.at(0).message;
  ASSERT_EQ(r.record.views.size(), 2u);
  EXPECT_EQ(r.record.certificationFlag, 1);
  const fmt::FingerView& a = r.record.views[0];
  EXPECT_EQ(a.captured.year, 2024);
  EXPECT_EQ(a.captured.month, 2);
  EXPECT_EQ(a.captured.day, 29);
  EXPECT_EQ(a.captured.hour, 13);
  EXPECT_EQ(a.captured.minute, 45);
  EXPECT_EQ(a.captured.second, 7);
  EXPECT_EQ(a.captured.millisecond, 321);
  EXPECT_EQ(a.deviceTechnology, 4);
  EXPECT_EQ(a.deviceVendor, 0x1234);
  EXPECT_EQ(a.deviceType, 0x5678);
  ASSERT_EQ(a.quality.size(), 2u);
  EXPECT_EQ(a.quality[0].score, 87);
  EXPECT_EQ(a.quality[0].vendor, 0x4B56);
  EXPECT_EQ(a.quality[0].algorithm, 0x0002);
  EXPECT_EQ(a.quality[1].score, 255);
  ASSERT_EQ(a.certifications.size(), 1u);
  EXPECT_EQ(a.certifications[0].authority, 0x00AB);
  EXPECT_EQ(a.certifications[0].scheme, 7);
  EXPECT_EQ(a.finger, 2);
  EXPECT_EQ(a.representationNumber, 1);
  EXPECT_EQ(a.impression, 1);
  EXPECT_EQ(a.width, 3);
  EXPECT_EQ(a.height, 2);
  EXPECT_EQ(a.compression, fmt::Compression::kRaw);
  EXPECT_EQ(a.data, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a.extendedData, (Bytes{0xEE, 0xDD}));
  const fmt::FingerView& b = r.record.views[1];
  EXPECT_FALSE(b.captured.DateKnown());
  EXPECT_TRUE(b.quality.empty());
  EXPECT_EQ(b.finger, 7);
  EXPECT_EQ(b.representationNumber, 2);
  EXPECT_EQ(b.scaleUnits, 2);
  EXPECT_EQ(b.scanH, 394);
  EXPECT_EQ(b.imageV, 197);
  EXPECT_EQ(b.compression, fmt::Compression::kPng);
  EXPECT_EQ(b.impression, 8);
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(b.height, 480);
  for (const fmt::Finding& f :
       fmt::CheckRecordBytes(fmt::Format::kIso2011, record.data(), record.size())) {
    EXPECT_NE(f.severity, fmt::Severity::kError) << f.field << ": " << f.message;
  }
}

TEST(Iso2011Layout, TheWriterLaysARecordOutAsTheTableDoes) {
  for (bool certified : {true, false}) {
    SCOPED_TRACE(certified ? "certified" : "not certified");
    std::vector<Representation> reps = TwoRepresentations();
    if (!certified) reps[0].certificates.clear();
    const Bytes record = LayOut(reps, certified);
    const fmt::ReadResult r = fmt::ReadRecord(record.data(), record.size());
    ASSERT_TRUE(r.ok);
    const fmt::WriteResult w = fmt::WriteRecord(r.record, fmt::Format::kIso2011, {});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.bytes, record);
  }
}

TEST(Iso2011Layout, RepresentationsThatDoNotFitTheirLengthsAreRefused) {
  const Bytes record = LayOut(TwoRepresentations(), true);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    const char* rule;
  } cases[] = {
      {"first representation longer than the record", 16, 0x7F, "representation-length"},
      {"more quality blocks than the representation holds", 16 + 18, 200, "representation-length"},
      // The first representation's image data length ends at its byte 54 (after 2 quality
      // blocks and 1 certification block).
      {"image data longer than the representation", 16 + 54, 0xFF, "image-data-length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = record;
    bad[c.at] = c.value;
    const fmt::ReadResult r = fmt::ReadRecord(bad.data(), bad.size());
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.findings.empty());
    EXPECT_EQ(r.findings.back().rule, c.rule);
  }
}

}  // namespace
