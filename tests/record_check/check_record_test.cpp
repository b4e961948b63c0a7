// The record check: records written by the library, the corpus's WSQ streams wrapped in records
// and JPEG, JPEG 2000 and PNG records pass without error; a table of records that each break one
// rule finds that rule and no other; truncated records are checked without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <png.h>

#include "KivExportRawToISO.h"
#include "check_record.h"
#include "generate_sample.h"
#include "kivfir/encode_images.h"
#include "testkit/test_data.h"
#include "wsq/wsq_adapter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kivfir::CheckRecord;
using kivfir::Finding;
using kivfir::RecordCheck;
using kivfir::Severity;

constexpr int kWidth = 256;
constexpr int kHeight = 320;

const kivsample::SampleImage& Sample() {
  static const kivsample::SampleImage image = kivsample::GenerateSample(kWidth, kHeight, 7);
  return image;
}

Bytes Take(int32_t code, uint8_t* record, uint32_t length) {
  EXPECT_EQ(code, 0);
  Bytes bytes(record, record + (code == 0 ? length : 0));
  VeltAPI_FreeExportISOData(record);
  return bytes;
}

Bytes ExportOne(uint8_t compression) {
  uint8_t* record = nullptr;
  uint32_t length = 0;
  const int32_t code = VeltAPI_ExportRawToISOV2(3, kWidth, kHeight, Sample().pixels.data(), &record,
                                                &length, 0, compression);
  return Take(code, record, length);
}

// fingers x views of the sample (the same image each time).
Bytes ExportSet(uint8_t fingers, uint8_t views, uint8_t compression) {
  std::vector<ExportRawSample> samples(views);
  for (ExportRawSample& s : samples) s.pixels = Sample().pixels.data();
  std::vector<ExportRawFinger> list(fingers);
  for (uint8_t f = 0; f < fingers; ++f) {
    list[f].fingerPosition = uint8_t(f + 1);
    list[f].samples = samples.data();
  }
  ExportRawSet set{};
  set.fingerCount = fingers;
  set.samplesPerFinger = views;
  set.width = kWidth;
  set.height = kHeight;
  set.fingers = list.data();
  uint8_t* record = nullptr;
  uint32_t length = 0;
  const int32_t code = VeltAPI_ExportRawToISOV1(&set, &record, &length, 1, compression);
  return Take(code, record, length);
}

void Put(Bytes* b, size_t offset, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) {
    (*b)[offset + size_t(i)] = uint8_t(value);
    value >>= 8;
  }
}

void FixRecordLength(Bytes* b) { Put(b, 8, b->size(), 6); }

// The record of one view (the first view of base, its header values kept) around other data.
Bytes WithData(const Bytes& base, uint8_t compression, const Bytes& data) {
  Bytes b(base.begin(), base.begin() + 46);
  b[18] = 1;
  b[29] = compression;
  b.insert(b.end(), data.begin(), data.end());
  Put(&b, 32, 14 + data.size(), 4);
  FixRecordLength(&b);
  return b;
}

// Changes the single view's data length by delta bytes at its end (dropping or appending bytes).
Bytes Resized(Bytes b, const Bytes& appended, size_t dropped) {
  b.resize(b.size() - dropped);
  b.insert(b.end(), appended.begin(), appended.end());
  Put(&b, 32, b.size() - 32, 4);
  FixRecordLength(&b);
  return b;
}

// --- the foreign formats, encoded from the sample ---------------------------------------------

Bytes EncodeJpeg() {
  const std::string file = kivtest::JpegFile(kWidth, kHeight, Sample().pixels);
  return Bytes(file.begin(), file.end());
}

Bytes EncodePng() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(
      png_image_write_to_memory(&image, nullptr, &size, 0, Sample().pixels.data(), 0, nullptr));
  Bytes b(size);
  EXPECT_TRUE(
      png_image_write_to_memory(&image, b.data(), &size, 0, Sample().pixels.data(), 0, nullptr));
  b.resize(size);
  return b;
}

// A bare JPEG 2000 codestream, or with jp2 true a JP2 file.
Bytes EncodeJpeg2000(bool jp2) {
  kivtest::Jpeg2000Options options;
  options.jp2 = jp2;
  const std::string file = kivtest::Jpeg2000File(kWidth, kHeight, Sample().pixels, options);
  EXPECT_FALSE(file.empty());
  return Bytes(file.begin(), file.end());
}

// --- the records --------------------------------------------------------------------------------

struct Records {
  Bytes raw, rawTwoViews, rawTwoFingers, wsq, wsqTwoByTwo, jpeg, jp2, j2k, png;
};

const Records& Ours() {
  static const Records r = [] {
    Records x;
    x.raw = ExportOne(0);
    x.rawTwoViews = ExportSet(1, 2, 0);
    x.rawTwoFingers = ExportSet(2, 1, 0);
    x.wsq = ExportOne(1);
    x.wsqTwoByTwo = ExportSet(2, 2, 1);
    x.jpeg = WithData(x.raw, 3, EncodeJpeg());
    x.jp2 = WithData(x.raw, 4, EncodeJpeg2000(true));
    x.j2k = WithData(x.raw, 4, EncodeJpeg2000(false));
    x.png = WithData(x.raw, 5, EncodePng());
    return x;
  }();
  return r;
}

std::string Describe(const RecordCheck& check) {
  std::string s;
  for (const Finding& f : check.findings) {
    s += std::string(kivfir::SeverityName(f.severity)) + ": " + kivfir::FindingLocation(f) + ": " +
         f.message + " [" + f.rule + "]\n";
  }
  return s.empty() ? "no findings\n" : s;
}

RecordCheck Check(const Bytes& b) { return CheckRecord(b.data(), b.size()); }

TEST(CheckRecord, RecordsOfOneViewPassWithoutFindings) {
  const Records& r = Ours();
  for (const Bytes* b : {&r.raw, &r.rawTwoFingers, &r.wsq, &r.jpeg, &r.jp2, &r.j2k, &r.png}) {
    const RecordCheck check = Check(*b);
    EXPECT_TRUE(check.findings.empty()) << Describe(check);
    EXPECT_EQ(check.layout, kivfir::Layout::kFingersTimesViews);
  }
}

// With V > 1 the views fit F x V, and a note names that reading for readers that count F views.
TEST(CheckRecord, RecordsOfSeveralViewsPerFingerNoteTheReading) {
  for (const Bytes* b : {&Ours().rawTwoViews, &Ours().wsqTwoByTwo}) {
    const RecordCheck check = Check(*b);
    ASSERT_EQ(check.findings.size(), 1u) << Describe(check);
    const Finding& f = check.findings[0];
    EXPECT_EQ(f.rule, "layout");
    EXPECT_EQ(f.severity, Severity::kNote);
    EXPECT_NE(f.message.find("as the number of fingers"), std::string::npos) << f.message;
    EXPECT_EQ(kivfir::FindingLocation(f), "general header number of fingers");
    EXPECT_NE(f.message.find("see only " + std::to_string((*b)[18]) + " view"), std::string::npos)
        << f.message;
    EXPECT_EQ(check.layout, kivfir::Layout::kFingersTimesViews);
    EXPECT_EQ(check.views, uint32_t((*b)[18]) * (*b)[37]);
  }
}

TEST(CheckRecord, CorpusWsqStreamsWrappedInRecordsPassClean) {
  const std::vector<std::string> names = kivtest::CorpusWsqNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& name : names) {
    Bytes stream;
    ASSERT_TRUE(kivtest::ReadFileBytes(kivtest::CorpusDir() + "/" + name + ".wsq", &stream));
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(kiv::WsqProbeSize(stream.data(), stream.size(), &width, &height), 0) << name;
    Bytes b = WithData(Ours().raw, 2, stream);
    Put(&b, 41, uint32_t(width), 2);
    Put(&b, 43, uint32_t(height), 2);
    b[39] = 254;  // quality not computed
    const RecordCheck check = Check(b);
    EXPECT_TRUE(check.findings.empty()) << name << "\n" << Describe(check);
  }
}

// Values at the edges of their ranges, and padding after a WSQ stream, are no fault.
TEST(CheckRecord, AcceptsTheEdgesOfEveryRange) {
  const std::vector<std::pair<const char*, std::function<Bytes()>>> cases = {
      {"ppcm at 1000 ppi",
       [] {
         Bytes b = Ours().raw;
         b[19] = 2;
         for (size_t at = 20; at < 28; at += 2) Put(&b, at, 393, 2);
         return b;
       }},
      {"1000 ppi, image below scan",
       [] {
         Bytes b = Ours().raw;
         Put(&b, 20, 1000, 2);
         Put(&b, 22, 1000, 2);
         return b;
       }},
      {"finger positions 36, quality 0, impression 9, level 41",
       [] {
         Bytes b = Ours().raw;
         b[36] = 36;
         b[39] = 0;
         b[40] = 9;
         Put(&b, 16, 41, 2);
         return b;
       }},
      {"16-bit pixels",
       [] {
         Bytes b = Resized(Ours().raw, Bytes(size_t(kWidth) * kHeight, 0), 0);
         b[28] = 16;
         return b;
       }},
      {"bit packed, 1 bit",
       [] {
         Bytes b = Resized(Ours().raw, {}, size_t(kWidth) * kHeight * 7 / 8);
         b[28] = 1;
         b[29] = 1;
         return b;
       }},
      {"WSQ padding",
       [] {
         return Resized(Ours().wsq, {0x00, 0xFF, 0x00}, 0);
       }},
  };
  for (const auto& c : cases) {
    const RecordCheck check = Check(c.second());
    EXPECT_EQ(check.Count(Severity::kError), 0u) << c.first << "\n" << Describe(check);
  }
}

// One row per rule: a record that breaks that rule alone. The rules of the findings that the
// break adds or removes, compared with the unbroken record, are exactly the row's rule.
struct Fault {
  const char* what;
  const char* rule;
  Severity severity;
  std::function<const Bytes&()> base;
  std::function<void(Bytes*)> change;
};

std::vector<Fault> Faults() {
  auto raw = [] { return std::cref(Ours().raw); };
  auto twoViews = [] { return std::cref(Ours().rawTwoViews); };
  auto wsq = [] { return std::cref(Ours().wsq); };
  auto jpeg = [] { return std::cref(Ours().jpeg); };
  auto jp2 = [] { return std::cref(Ours().jp2); };
  auto png = [] { return std::cref(Ours().png); };
  const Severity E = Severity::kError;
  return {
      {"format identifier FIS", "format-identifier", E, raw, [](Bytes* b) { (*b)[2] = 'S'; }},
      {"version 020", "version", E, raw, [](Bytes* b) { (*b)[5] = '2'; }},
      {"record length one more", "record-length", E, raw,
       [](Bytes* b) { Put(b, 8, b->size() + 1, 6); }},
      {"acquisition level 25", "acquisition-level", E, raw, [](Bytes* b) { Put(b, 16, 25, 2); }},
      {"no finger, no view", "finger-count", E, raw,
       [](Bytes* b) {
         b->resize(32);
         (*b)[18] = 0;
         FixRecordLength(b);
       }},
      {"scale units 3", "scale-units", E, raw, [](Bytes* b) { (*b)[19] = 3; }},
      {"scan resolution 1200 ppi", "scan-resolution", E, raw,
       [](Bytes* b) { Put(b, 22, 1200, 2); }},
      {"scan resolution 400 ppcm", "scan-resolution", E, raw,
       [](Bytes* b) {
         (*b)[19] = 2;
         Put(b, 20, 400, 2);
         for (size_t at = 22; at < 28; at += 2) Put(b, at, 197, 2);
       }},
      {"image resolution above scan", "image-resolution", E, raw,
       [](Bytes* b) { Put(b, 24, 501, 2); }},
      {"pixel depth 17", "pixel-depth", E, raw, [](Bytes* b) { (*b)[28] = 17; }},
      {"compression 6", "compression", E, raw, [](Bytes* b) { (*b)[29] = 6; }},
      {"reserved header byte", "header-reserved", E, raw, [](Bytes* b) { (*b)[31] = 1; }},
      {"view length 13", "view-length", E, raw, [](Bytes* b) { Put(b, 32, 13, 4); }},
      {"view length past the end", "view-length", E, raw,
       [](Bytes* b) { Put(b, 32, b->size() - 31, 4); }},
      {"finger position 11", "finger-position", E, raw, [](Bytes* b) { (*b)[36] = 11; }},
      {"finger position 37", "finger-position", E, raw, [](Bytes* b) { (*b)[36] = 37; }},
      {"count of views 0", "view-count", E, raw, [](Bytes* b) { (*b)[37] = 0; }},
      {"counts of views differ", "view-count", E, twoViews,
       [](Bytes* b) { (*b)[32 + (b->size() - 32) / 2 + 5] = 3; }},
      {"view number 2 of 1", "view-number", E, raw, [](Bytes* b) { (*b)[38] = 2; }},
      {"view numbers 1, 1", "view-number", E, twoViews,
       [](Bytes* b) { (*b)[32 + (b->size() - 32) / 2 + 6] = 1; }},
      {"quality 101", "quality", E, raw, [](Bytes* b) { (*b)[39] = 101; }},
      {"quality 255", "quality", E, raw, [](Bytes* b) { (*b)[39] = 255; }},
      {"impression type 4", "impression-type", E, raw, [](Bytes* b) { (*b)[40] = 4; }},
      {"width 0", "view-size", E, raw, [](Bytes* b) { Put(b, 41, 0, 2); }},
      {"height 0", "view-size", E, wsq, [](Bytes* b) { Put(b, 43, 0, 2); }},
      {"reserved view byte", "view-reserved", E, raw, [](Bytes* b) { (*b)[45] = 0x80; }},
      {"raw data one byte short", "image-data-length", E, raw,
       [](Bytes* b) { *b = Resized(*b, {}, 1); }},
      {"bit-packed data one byte short", "image-data-length", E, raw,
       [](Bytes* b) {
         *b = Resized(*b, {}, size_t(kWidth) * kHeight * 7 / 8 + 1);
         (*b)[28] = 1;
         (*b)[29] = 1;
       }},
      {"WSQ without start marker", "image-signature", E, wsq, [](Bytes* b) { (*b)[47] = 0xA2; }},
      {"WSQ without end marker", "image-decode", E, wsq,
       [](Bytes* b) { (*b)[b->size() - 1] = 0x00; }},
      {"WSQ cut short", "image-decode", E, wsq,
       [](Bytes* b) {
         *b = Resized(*b, {0xFF, 0xA1}, (b->size() - 46) / 2);
       }},
      {"WSQ frame wider than the view", "image-size", E, wsq,
       [](Bytes* b) { Put(b, 41, kWidth - 1, 2); }},
      {"WSQ transform table length 62 for 58", "wsq-transform-table", Severity::kWarning, wsq,
       [](Bytes* b) {
         const size_t dtt = 46 + 2;  // our streams start with the transform table
         ASSERT_EQ((*b)[dtt + 1], 0xA4);
         (*b)[dtt + 3] = 62;
       }},
      {"bytes after the WSQ end marker", "image-padding", E, wsq,
       [](Bytes* b) {
         *b = Resized(*b, {0x00, 0x12, 0x34}, 0);
       }},
      {"JPEG without signature", "image-signature", E, jpeg, [](Bytes* b) { (*b)[47] = 0xD9; }},
      {"JPEG cut short", "image-decode", E, jpeg,
       [](Bytes* b) { *b = Resized(*b, {}, (b->size() - 46) / 2); }},
      {"JPEG of another size", "image-size", E, jpeg, [](Bytes* b) { Put(b, 43, kHeight + 1, 2); }},
      {"JPEG 2000 without signature", "image-signature", E, jp2, [](Bytes* b) { (*b)[50] = 0x0D; }},
      {"JPEG 2000 cut to its signature", "image-decode", E, jp2,
       [](Bytes* b) { *b = Resized(*b, {}, b->size() - 46 - 12); }},
      {"JPEG 2000 of another size", "image-size", E, jp2, [](Bytes* b) { Put(b, 41, 1, 2); }},
      {"PNG without signature", "image-signature", E, png, [](Bytes* b) { (*b)[47] = 'p'; }},
      {"PNG cut short", "image-decode", E, png,
       [](Bytes* b) { *b = Resized(*b, {}, (b->size() - 46) / 2); }},
      {"PNG of another size", "image-size", E, png, [](Bytes* b) { Put(b, 41, kWidth + 1, 2); }},
      {"two fingers announced, one view", "layout", E, raw, [](Bytes* b) { (*b)[18] = 2; }},
      {"byte 18 counts the views", "layout", Severity::kNote, twoViews,
       [](Bytes* b) { (*b)[18] = 2; }},
      {"finger 1 view 1 twice", "view-duplicate", E, [] { return std::cref(Ours().rawTwoFingers); },
       [](Bytes* b) { (*b)[32 + (b->size() - 32) / 2 + 4] = 1; }},
  };
}

std::set<std::string> Lines(const RecordCheck& check) {
  std::set<std::string> lines;
  for (const Finding& f : check.findings) {
    lines.insert(f.rule + "|" + kivfir::FindingLocation(f) + "|" + f.message);
  }
  return lines;
}

TEST(CheckRecord, EveryRuleHasARecordThatBreaksItAlone) {
  std::set<std::string> rulesBroken;
  for (const Fault& fault : Faults()) {
    SCOPED_TRACE(fault.what);
    const Bytes& base = fault.base();
    Bytes broken = base;
    fault.change(&broken);
    const RecordCheck before = Check(base);
    const RecordCheck after = Check(broken);
    EXPECT_EQ(before.Count(Severity::kError), 0u) << Describe(before);
    const std::set<std::string> a = Lines(before);
    const std::set<std::string> b = Lines(after);
    std::set<std::string> changedRules;
    for (const std::string& line : a) {
      if (!b.count(line)) changedRules.insert(line.substr(0, line.find('|')));
    }
    for (const std::string& line : b) {
      if (!a.count(line)) changedRules.insert(line.substr(0, line.find('|')));
    }
    EXPECT_EQ(changedRules, std::set<std::string>{fault.rule}) << Describe(after);
    bool found = false;
    for (const Finding& f : after.findings) {
      found |= f.rule == fault.rule && f.severity == fault.severity;
    }
    EXPECT_TRUE(found) << Describe(after);
    EXPECT_EQ(after.Count(Severity::kError) != 0, fault.severity == Severity::kError);
    rulesBroken.insert(fault.rule);
  }
  std::set<std::string> rules;
  for (const kivfir::CheckRule& rule : kivfir::CheckRules()) rules.insert(rule.name);
  EXPECT_EQ(rulesBroken, rules);  // every rule of the check has its row
}

// The budget counts the bytes a decoder would hold: OpenJPEG keeps 4 bytes a sample, so a
// codestream that declares 16000 x 16000 (1 GB to decode, 256 Mpixels) is not decoded within
// the default budget, and is reported so.
TEST(CheckRecord, JpegTwoThousandViewsAreDecodedWithinTheByteBudget) {
  Bytes stream = EncodeJpeg2000(false);
  ASSERT_EQ(stream[2], 0xFF);
  ASSERT_EQ(stream[3], 0x51);
  Put(&stream, 8, 16000, 4);   // Xsiz
  Put(&stream, 12, 16000, 4);  // Ysiz
  const RecordCheck check = Check(WithData(Ours().raw, 4, stream));
  bool notDecoded = false;
  for (const Finding& f : check.findings)
    notDecoded |= f.rule == "image-decode" && f.severity == Severity::kWarning &&
                  f.message.find("16000x16000 was not decoded") != std::string::npos &&
                  f.message.find("bytes than the budget") != std::string::npos;
  EXPECT_TRUE(notDecoded) << Describe(check);
}

// Every prefix of a record, and a record with one byte changed anywhere in its headers, is
// checked without reading past the bytes given (the sanitizer builds watch this).
TEST(CheckRecord, TruncatedAndDamagedRecordsAreCheckedSafely) {
  for (const Bytes* record : {&Ours().wsqTwoByTwo, &Ours().rawTwoViews}) {
    for (size_t n = 0; n < record->size(); n += n < 200 ? 1 : 997) {
      const Bytes prefix(record->begin(), record->begin() + n);
      const RecordCheck check = CheckRecord(prefix.data(), prefix.size());
      EXPECT_GT(check.Count(Severity::kError), 0u) << n;
    }
  }
  for (size_t at = 0; at < 46; ++at) {
    for (uint8_t value : {0x00, 0x7F, 0xFF}) {
      Bytes b = Ours().wsq;
      b[at] = value;
      (void)CheckRecord(b.data(), b.size());
    }
  }
  EXPECT_GT(CheckRecord(nullptr, 0).Count(Severity::kError), 0u);
}

}  // namespace
