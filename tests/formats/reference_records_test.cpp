// The records of outside writers in the shared reference-records folder, read in place: each is
// recognised, read into the views it holds (the BiomDI records' raw views are the corpus images
// they were made from, the NBIS transactions' WSQ streams the corpus's streams byte for byte),
// conforms to its format's rules, and converts to every other format and back with the same
// images, positions, impression types, resolutions and qualities.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/test_data.h"
#include "wsq/wsq_adapter.h"

namespace {

using kiv::formats::Compression;
using kiv::formats::FingerRecord;
using kiv::formats::FingerView;
using kiv::formats::Format;
using kiv::formats::Severity;

std::string ReferenceDir() {
  const std::string shared = kivtest::SharedDir();
  return shared.empty() ? "" : shared + "/reference-records";
}

// One expected view: finger, view number, quality (-1: none), impression, size, compression,
// and the corpus file its image is (a PGM for raw views, a WSQ stream for WSQ views; "" when the
// corpus holds no such file).
struct ExpectedView {
  int finger, viewNumber, quality, impression, width, height;
  Compression compression;
  const char* corpus;
};

struct ReferenceCase {
  const char* file;
  Format format;
  std::vector<ExpectedView> views;
};

const std::vector<ReferenceCase>& Cases() {
  const Compression raw = Compression::kRaw, wsq = Compression::kWsq;
  static const std::vector<ReferenceCase> cases = {
      {"ansi_1f1v_raw.fir",
       Format::kAnsi381,
       {{2, 1, 60, 0, 388, 374, raw, "sourceafis-probe.pgm"}}},
      {"ansi_2f2v_raw.fir",
       Format::kAnsi381,
       {{2, 1, 60, 0, 388, 374, raw, "sourceafis-probe.pgm"},
        {2, 2, 61, 0, 388, 374, raw, "sourceafis-matching.pgm"},
        {3, 1, 62, 1, 388, 374, raw, "kjanko-101_2.pgm"},
        {3, 2, 63, 1, 388, 374, raw, "sourceafis-probe.pgm"}}},
      {"ansi_2f1v_wsq.fir",
       Format::kAnsi381,
       {{7, 1, 70, 0, 388, 374, wsq, ""}, {8, 1, 71, 0, 388, 374, wsq, ""}}},
      {"valid1.1.an2",
       Format::kAnsiNist,
       {{10, 1, -1, 0, 512, 512, wsq, "nbis-valid1.1-t4-01.wsq"}}},
      {"valid1.14.an2",
       Format::kAnsiNist,
       {{1, 1, -1, 0, 784, 1133, wsq, "nbis-valid1.14-t4-01.wsq"}}},
      {"valid1.11.an2",
       Format::kAnsiNist,
       {{10, 1, -1, 0, 512, 512, wsq, "nbis-valid1.1-t4-01.wsq"},
        {13, 1, 110, 0, 1600, 976, wsq, "nbis-valid1.11-t14-04.wsq"}}},
  };
  return cases;
}

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.file; }

class ReferenceRecords : public ::testing::TestWithParam<ReferenceCase> {
 protected:
  void SetUp() override {
    if (ReferenceDir().empty()) GTEST_SKIP() << "no shared reference-records folder";
    ASSERT_TRUE(kivtest::ReadFileBytes(ReferenceDir() + "/" + GetParam().file, &bytes_));
  }
  std::vector<uint8_t> bytes_;
};

// The image of a corpus file as the view should hold it: a PGM's pixels, a WSQ file's bytes.
std::vector<uint8_t> CorpusImage(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pgm") == 0) {
    kivtest::GreyImage image;
    if (kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name, &image)) bytes = image.pixels;
  } else {
    kivtest::ReadFileBytes(kivtest::CorpusDir() + "/" + name, &bytes);
  }
  return bytes;
}

TEST_P(ReferenceRecords, AreRecognisedAndReadIntoTheirImages) {
  const ReferenceCase& c = GetParam();
  EXPECT_EQ(kiv::formats::RecogniseFormat(bytes_.data(), bytes_.size()), c.format);
  const kiv::formats::ReadResult read = kiv::formats::ReadRecord(bytes_.data(), bytes_.size());
  ASSERT_TRUE(read.ok) << (read.findings.empty() ? "" : read.findings[0].message);
  ASSERT_EQ(read.record.views.size(), c.views.size());
  for (size_t i = 0; i < c.views.size(); ++i) {
    SCOPED_TRACE("view " + std::to_string(i + 1));
    const ExpectedView& e = c.views[i];
    const FingerView& v = read.record.views[i];
    EXPECT_EQ(v.finger, e.finger);
    EXPECT_EQ(v.viewNumber, e.viewNumber);
    EXPECT_EQ(v.impression, e.impression);
    EXPECT_EQ(v.width, e.width);
    EXPECT_EQ(v.height, e.height);
    EXPECT_EQ(v.compression, e.compression);
    if (e.quality < 0) {
      EXPECT_TRUE(v.quality.empty());
    } else {
      ASSERT_EQ(v.quality.size(), 1u);
      EXPECT_EQ(v.quality[0].score, e.quality);
    }
    if (e.compression == Compression::kRaw) {
      EXPECT_EQ(v.data.size(), size_t(e.width) * size_t(e.height));
    } else {
      // The stream decodes to the view's size.
      std::vector<uint8_t> pixels(size_t(e.width) * size_t(e.height));
      int32_t w = 0, h = 0;
      EXPECT_EQ(
          kiv::WsqDecodeImage(pixels.data(), pixels.size(), v.data.data(), v.data.size(), &w, &h),
          kiv::Status::kOk);
      EXPECT_EQ(w, e.width);
      EXPECT_EQ(h, e.height);
    }
    if (*e.corpus != '\0' && !kivtest::CorpusDir().empty()) {
      EXPECT_TRUE(v.data == CorpusImage(e.corpus)) << "the image is not " << e.corpus;
    }
  }
}

// NBIS's valid1.11 gives its Type-14 a quality of 110 (14.024 FQM), which the format's 0 to 100
// (254, 255) does not allow: its one error.
TEST_P(ReferenceRecords, ConformToTheirFormat) {
  const std::vector<kiv::formats::Finding> findings =
      kiv::formats::CheckRecordBytes(GetParam().format, bytes_.data(), bytes_.size());
  std::vector<std::string> errors;
  for (const kiv::formats::Finding& f : findings) {
    if (f.severity == Severity::kError) errors.push_back(f.field + ": " + f.message);
  }
  const bool fqm110 = std::string(GetParam().file) == "valid1.11.an2";
  EXPECT_EQ(errors, fqm110 ? std::vector<std::string>{"14.024 FQM: 110, not 0 to 100, 254 or 255"}
                           : std::vector<std::string>{});
}

// What a conversion must keep of a view.
void ExpectSameView(const FingerView& a, const FingerView& b) {
  EXPECT_EQ(a.finger, b.finger);
  EXPECT_EQ(a.viewNumber, b.viewNumber);
  EXPECT_EQ(a.impression, b.impression);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.compression, b.compression);
  EXPECT_EQ(a.scaleUnits, b.scaleUnits);
  EXPECT_EQ(a.imageH, b.imageH);
  EXPECT_EQ(a.imageV, b.imageV);
  EXPECT_EQ(a.scanH, b.scanH);
  EXPECT_EQ(a.scanV, b.scanV);
  EXPECT_EQ(a.bitDepth, b.bitDepth);
  // Scores of 0 to 100 are carried by every format; other ones (valid1.11's 110) are not.
  std::vector<int> kept;
  for (const kiv::formats::QualityBlock& q : b.quality) {
    if (q.score <= 100) kept.push_back(q.score);
  }
  std::vector<int> scores;
  for (const kiv::formats::QualityBlock& q : a.quality) scores.push_back(q.score);
  EXPECT_EQ(scores, kept);
  EXPECT_TRUE(a.data == b.data) << "the image bytes changed";
}

TEST_P(ReferenceRecords, ConvertToEveryFormatAndBack) {
  const kiv::formats::ReadResult source = kiv::formats::ReadRecord(bytes_.data(), bytes_.size());
  ASSERT_TRUE(source.ok);
  kiv::formats::WriteOptions options;
  options.date = "20270103";
  options.control = "1";
  for (Format target : {Format::kIso2005, Format::kAnsi381, Format::kIso2011, Format::kAnsiNist}) {
    SCOPED_TRACE(kiv::formats::FormatKey(target));
    const kiv::formats::WriteResult there =
        kiv::formats::WriteRecord(source.record, target, options);
    for (const kiv::formats::Finding& f : there.findings) {
      EXPECT_NE(f.severity, Severity::kError) << f.field << ": " << f.message;
    }
    ASSERT_TRUE(there.ok);
    EXPECT_EQ(kiv::formats::RecogniseFormat(there.bytes.data(), there.bytes.size()), target);
    for (const kiv::formats::Finding& f :
         kiv::formats::CheckRecordBytes(target, there.bytes.data(), there.bytes.size())) {
      EXPECT_NE(f.severity, Severity::kError) << f.field << ": " << f.message;
    }
    const kiv::formats::ReadResult read =
        kiv::formats::ReadRecord(there.bytes.data(), there.bytes.size());
    ASSERT_TRUE(read.ok);
    const kiv::formats::WriteResult back =
        kiv::formats::WriteRecord(read.record, GetParam().format, options);
    ASSERT_TRUE(back.ok);
    const kiv::formats::ReadResult again =
        kiv::formats::ReadRecord(back.bytes.data(), back.bytes.size());
    ASSERT_TRUE(again.ok);
    ASSERT_EQ(read.record.views.size(), source.record.views.size());
    ASSERT_EQ(again.record.views.size(), source.record.views.size());
    for (size_t i = 0; i < source.record.views.size(); ++i) {
      SCOPED_TRACE("view " + std::to_string(i + 1));
      ExpectSameView(read.record.views[i], source.record.views[i]);
      ExpectSameView(again.record.views[i], source.record.views[i]);
    }
    // A record converted into its own format and back is the same record, byte for byte, where
    // the format keeps every field the model reads.
    // (An ANSI record without a product owner gets the default one.)
    if (target == GetParam().format && target != Format::kAnsiNist) {
      std::vector<uint8_t> expected = bytes_;
      if (target == Format::kAnsi381 && source.record.productOwner == 0) {
        const uint8_t kDefaultId[] = {0x4B, 0x56, 0x00, 0x01};
        std::copy(kDefaultId, kDefaultId + 4, expected.begin() + 14);
      }
      EXPECT_TRUE(there.bytes == expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, ReferenceRecords, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
