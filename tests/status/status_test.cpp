// The one status vocabulary: ok is 0, every failure is negative, every status has a name of its
// own, and the exported functions see ok as success and every failure as a failed conversion.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api/result_of_status.h"
#include "support/status.h"

namespace kiv {
namespace {

constexpr Status kEveryStatus[] = {kOk,
                                   kBadArgument,
                                   kNoMemory,
                                   kUnsupportedSize,
                                   kWsqNoEndOfImage,
                                   kWsqStreamTooLong,
                                   kWsqTruncated,
                                   kWsqBadMarker,
                                   kWsqBadSegmentLength,
                                   kWsqBadTable,
                                   kWsqMissingTable,
                                   kWsqBadCode,
                                   kWsqBadCoefficientCount,
                                   kWsqImplausibleFrame,
                                   kWsqFrameTooLarge,
                                   kWsqNoStartOfImage,
                                   kRecordNotInitialised,
                                   kRecordViewCountMismatch,
                                   kRecordTooManyViews};

TEST(Status, EveryStatusHasANameOfItsOwnAndFailuresAreNegative) {
  std::set<std::string> names;
  for (Status status : kEveryStatus) {
    const std::string name = StatusName(status);
    EXPECT_NE(name, "unknown status") << int(status);
    EXPECT_TRUE(names.insert(name).second) << name;
    if (status != kOk) {
      EXPECT_LT(int(status), 0) << name;
    }
  }
  EXPECT_EQ(int(kOk), 0);
  EXPECT_STREQ(StatusName(12345), "unknown status");
}

TEST(Status, TheExportedFunctionsSeeSuccessOrAFailedConversion) {
  for (Status status : kEveryStatus) {
    EXPECT_EQ(ResultOfStatus(status), status == kOk ? kResultOk : kResultFailed) << int(status);
  }
}

}  // namespace
}  // namespace kiv
