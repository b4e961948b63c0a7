// The limits that keep hostile records cheap: a check of thousands of broken views keeps the
// first findings and counts the rest exactly in one last finding, and a record of more views
// than any of the formats can count is refused in each of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/byte_fields.h"

namespace {

namespace fmt = kiv::formats;
using fmt::Format;
using kivtest::AppendBigEndian;
using kivtest::Bytes;

// A 2005 record of `views` empty views of no size, each 14 bytes (each breaks several rules).
Bytes EmptyViews(size_t views) {
  Bytes b = {'F', 'I', 'R', 0, '0', '1', '0', 0};
  AppendBigEndian(b, 32 + 14 * views, 6);
  b.resize(32, 0);
  for (size_t i = 0; i < views; ++i) b.insert(b.end(), {0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

TEST(Limits, FindingsAfterTheFirstThousandAreCountedInOne) {
  auto count = [](size_t views, fmt::Severity severity) {
    const Bytes b = EmptyViews(views);
    return fmt::CountFindings(fmt::CheckRecordBytes(Format::kIso2005, b.data(), b.size()),
                              severity);
  };
  const size_t views = 3000;
  const Bytes many = EmptyViews(views);
  const std::vector<fmt::Finding> f =
      fmt::CheckRecordBytes(Format::kIso2005, many.data(), many.size());
  ASSERT_EQ(f.size(), fmt::kMostFindings + 1);
  EXPECT_EQ(f.back().rule, "more-findings");
  EXPECT_EQ(f.back().severity, fmt::Severity::kError);
  for (fmt::Severity s : {fmt::Severity::kError, fmt::Severity::kWarning}) {
    // The record's own findings and each view's, from records of one and two views.
    const size_t perView = count(2, s) - count(1, s);
    const size_t own = count(1, s) - perView;
    EXPECT_EQ(fmt::CountFindings(f, s), own + views * perView);
  }
  const size_t left = f.back().omittedErrors + f.back().omittedWarnings;
  EXPECT_EQ(left, fmt::CountFindings(f, fmt::Severity::kError) +
                      fmt::CountFindings(f, fmt::Severity::kWarning) - fmt::kMostFindings);
  EXPECT_EQ(f.back().message.find(std::to_string(left) + " more findings"), 0u) << f.back().message;
}

// `views` of the smallest kind each format has: 14-byte 2005 views, 41-byte 2011
// representations, Type-4 records of an 18-byte header and no image.
Bytes SmallestViews(Format format, size_t views) {
  Bytes b;
  if (format == Format::kIso2005) return EmptyViews(views);
  if (format == Format::kIso2011) {
    b = {'F', 'I', 'R', 0, '0', '2', '0', 0};
    AppendBigEndian(b, 16 + 41 * views, 4);
    AppendBigEndian(b, views & 0xFFFF, 2);
    b.insert(b.end(), {0, 1});
    for (size_t i = 0; i < views; ++i) {
      AppendBigEndian(b, 41, 4);
      b.resize(b.size() + 37, 0);
    }
    return b;
  }
  std::string cnt = "1\x1F" + std::to_string(views);
  for (size_t i = 0; i < views; ++i)
    cnt +=
        "\x1E"
        "4\x1F"
        "01";
  std::string type1 =
      "\x1D"
      "1.002:0400\x1D"
      "1.003:" +
      cnt + "\x1C";
  const std::string head = "1.001:";
  size_t len = head.size() + type1.size() + 1;
  while (head.size() + std::to_string(len).size() + type1.size() != len)
    len = head.size() + std::to_string(len).size() + type1.size();
  type1 = head + std::to_string(len) + type1;
  b.assign(type1.begin(), type1.end());
  const Bytes type4 = {0, 0, 0, 18, 1, 0, 2, 255, 255, 255, 255, 255, 1, 0, 1, 0, 1, 0};
  for (size_t i = 0; i < views; ++i) b.insert(b.end(), type4.begin(), type4.end());
  return b;
}

TEST(Limits, MoreViewsThanAnyFormatCountsAreRefused) {
  for (Format format : {Format::kIso2005, Format::kIso2011, Format::kAnsiNist}) {
    SCOPED_TRACE(fmt::FormatKey(format));
    const Bytes most = SmallestViews(format, fmt::kMostViews);
    const fmt::ReadResult read = fmt::ReadRecordAs(format, most.data(), most.size());
    ASSERT_TRUE(read.ok) << read.findings.at(0).message;
    EXPECT_EQ(read.record.views.size(), fmt::kMostViews);
    const Bytes more = SmallestViews(format, fmt::kMostViews + 1);
    const fmt::ReadResult refused = fmt::ReadRecordAs(format, more.data(), more.size());
    EXPECT_FALSE(refused.ok);
    ASSERT_FALSE(refused.findings.empty());
    EXPECT_EQ(refused.findings.back().rule, "too-many-views");
  }
}

}  // namespace
