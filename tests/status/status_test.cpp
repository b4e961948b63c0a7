// The one status vocabulary, walked from its own list: ok is 0, every failure is negative, every
// status has a text and a key of its own, and the exported functions see ok as success and every
// failure as a failed conversion.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api/result_of_status.h"
#include "support/status.h"

namespace kiv {
namespace {

TEST(Status, EveryStatusHasATextAndAKeyOfItsOwnAndFailuresAreNegative) {
  std::set<std::string> texts;
  std::set<std::string> keys;
  std::set<int32_t> values;
  for (const StatusRow& row : kStatusRows) {
    const std::string key = row.key;
    SCOPED_TRACE(key);
    EXPECT_TRUE(values.insert(row.value).second);
    EXPECT_TRUE(texts.insert(row.text).second);
    EXPECT_TRUE(keys.insert(key).second);
    EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
    EXPECT_STREQ(StatusName(row.value), row.text);
    EXPECT_STREQ(StatusKey(row.value), row.key);
    EXPECT_EQ(row.value == kOk, key == "ok");
    EXPECT_LE(int(row.value), 0);
  }
  EXPECT_EQ(int(kOk), 0);
  for (int32_t other : {12345, 1, -99, int32_t(kWsqEnd), int32_t(kRecordEnd)}) {
    EXPECT_STREQ(StatusName(other), "unknown status") << other;
    EXPECT_STREQ(StatusKey(other), "unknown") << other;
  }
}

TEST(Status, TheExportedFunctionsSeeSuccessOrAFailedConversion) {
  for (const StatusRow& row : kStatusRows) {
    EXPECT_EQ(ResultOfStatus(row.value), row.value == kOk ? kResultOk : kResultFailed) << row.key;
  }
}

}  // namespace
}  // namespace kiv
