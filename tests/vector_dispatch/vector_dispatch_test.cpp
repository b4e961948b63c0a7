// The vector level: the environment switch lowers the process's level, the test seam lowers the
// calling thread's level only and nests, and no seam reaches beyond the supported level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/vector_dispatch.h"

namespace kiv {
namespace {

TEST(VectorDispatch, TheSwitchLowersTheProcessLevel) {
  const char* wanted = std::getenv("KIV_VECTOR_PATHS");
  if (wanted != nullptr && std::strcmp(wanted, "plain") == 0) {
    EXPECT_EQ(ProcessVectorLevel(), VectorLevel::kPlain);
  } else if (wanted != nullptr && std::strcmp(wanted, "sse2") == 0) {
    EXPECT_EQ(ProcessVectorLevel(), UsableVectorLevel(VectorLevel::kSse2));
  } else {
    EXPECT_EQ(ProcessVectorLevel(), SupportedVectorLevel());
  }
  EXPECT_EQ(CurrentVectorLevel(), ProcessVectorLevel());
}

TEST(VectorDispatch, ScopedLevelsNestOnTheirThreadOnly) {
  {
    const ScopedVectorLevel plain(VectorLevel::kPlain);
    EXPECT_EQ(CurrentVectorLevel(), VectorLevel::kPlain);
    {
      const ScopedVectorLevel widest(VectorLevel::kAvx2);
      EXPECT_EQ(CurrentVectorLevel(), SupportedVectorLevel());
    }
    EXPECT_EQ(CurrentVectorLevel(), VectorLevel::kPlain);
    VectorLevel other = VectorLevel::kPlain;
    std::thread([&] { other = CurrentVectorLevel(); }).join();
    EXPECT_EQ(other, ProcessVectorLevel());
  }
  EXPECT_EQ(CurrentVectorLevel(), ProcessVectorLevel());
}

TEST(VectorDispatch, LevelsHaveNames) {
  EXPECT_STREQ(VectorLevelName(VectorLevel::kPlain), "plain");
  EXPECT_STREQ(VectorLevelName(VectorLevel::kSse2), "sse2");
  EXPECT_STREQ(VectorLevelName(VectorLevel::kAvx2), "avx2");
  EXPECT_EQ(UsableVectorLevel(VectorLevel::kPlain), VectorLevel::kPlain);
}

}  // namespace
}  // namespace kiv
