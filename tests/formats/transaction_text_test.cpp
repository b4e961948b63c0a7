// The text a transaction carries: a field a message quotes is shortened and its bytes outside
// printable ASCII escaped, so that what a check prints never carries a terminal's control
// sequences or a field's whole length; Type-1's native resolution is digits and a decimal point,
// read the same in every locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "testkit/transaction_bytes.h"

namespace {

namespace fmt = kiv::formats;
using kivtest::Bytes;
using kivtest::TaggedRecord;
using kivtest::TransactionBytes;

// A transaction of one Type-14 (a 2 x 1 raw image of finger 2) with the compression code.
Bytes WithCompression(const std::string& cga) {
  const std::string type14 = TaggedRecord(
      14, {"002:01", "003:0", "004:SRC", "005:20270103", "006:2", "007:1", "008:1", "009:500",
           "010:500", "011:" + cga, "012:8", "013:2", std::string("999:\x01\x02", 6)});
  return TransactionBytes({}, type14,
                          "\x1E"
                          "14\x1F"
                          "01",
                          1);
}

TEST(TransactionText, AMessageQuotesAFieldShortenedAndPrintable) {
  struct Case {
    const char* what;
    std::string cga;
    std::string quoted;
  } cases[] = {
      {"a terminal's control sequence", "WSQ\x1B[2J", "\"WSQ\\x1B[2J\""},
      {"a backslash", "W\\SQ", "\"W\\x5CSQ\""},
      {"a code as long as a record", std::string(5000, 'X'),
       "\"" + std::string(32, 'X') + "... (5000 bytes)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = WithCompression(c.cga);
    const fmt::ReadResult read = fmt::ReadRecord(b.data(), b.size());
    ASSERT_FALSE(read.ok);
    ASSERT_FALSE(read.findings.empty());
    const fmt::Finding& f = read.findings.back();
    EXPECT_EQ(f.rule, "compression");
    EXPECT_EQ(f.message.find(c.quoted), 0u) << f.message;
  }
}

TEST(TransactionText, TheNativeResolutionIsReadDigitByDigit) {
  struct Case {
    const char* nsr;
    uint16_t ppi;  // of a Type-4 at its native resolution; 500 when the NSR does not read
  } cases[] = {
      {"19.69", 500}, {"39.37", 1000}, {"20", 508},     {"19,69", 500},
      {"1e1", 500},   {" 19.69", 500}, {"19.6.9", 500}, {"", 500},
  };
  // LEN 18, IDC 1, IMP 0, FGP 2 and five unused, ISR 1 (native), HLL 1, VLL 1, GCA 0.
  const std::string type4("\0\0\0\x13\x01\x00\x02\xFF\xFF\xFF\xFF\xFF\x01\x00\x01\x00\x01\x00\x7F",
                          19);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nsr);
    const Bytes b = TransactionBytes({std::string("011:") + c.nsr}, type4,
                                     "\x1E"
                                     "4\x1F"
                                     "01",
                                     1);
    const fmt::ReadResult read = fmt::ReadRecord(b.data(), b.size());
    ASSERT_TRUE(read.ok) << read.findings.at(0).message;
    ASSERT_EQ(read.record.views.size(), 1u);
    EXPECT_EQ(read.record.views[0].scanH, c.ppi);
    EXPECT_EQ(read.record.views[0].imageV, c.ppi);
  }
}

}  // namespace
