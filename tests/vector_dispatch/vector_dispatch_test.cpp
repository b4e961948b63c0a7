// The vector level: the environment switch lowers the process's level, the test seam lowers the
// calling thread's level only and nests, no seam reaches beyond the supported level, and a
// kernel table gives each level the widest variant its stage has at or below it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/vector_dispatch.h"

namespace kiv {

// A stage with plain and SSE2 kernels only, each naming itself.
struct NamedKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kSse2;
  static const NamedKernels kPlain, kSse2;
  const char* name;
};
const NamedKernels NamedKernels::kPlain = {"plain"};
const NamedKernels NamedKernels::kSse2 = {"sse2"};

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

TEST(VectorDispatch, KernelTablesGiveTheWidestVariantUpToTheLevel) {
  const bool x86 = kX86VectorPaths;
  const struct {
    VectorLevel level;
    const char* expected;
  } cases[] = {
      {VectorLevel::kPlain, "plain"},
      {VectorLevel::kSse2, x86 ? "sse2" : "plain"},
      {VectorLevel::kAvx2, x86 ? "sse2" : "plain"},  // the stage has no AVX2 kernels
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(KernelsFor<NamedKernels>(c.level).name, c.expected) << VectorLevelName(c.level);
  }
}

TEST(VectorDispatch, LevelsHaveNames) {
  EXPECT_STREQ(VectorLevelName(VectorLevel::kPlain), "plain");
  EXPECT_STREQ(VectorLevelName(VectorLevel::kSse2), "sse2");
  EXPECT_STREQ(VectorLevelName(VectorLevel::kAvx2), "avx2");
  EXPECT_EQ(UsableVectorLevel(VectorLevel::kPlain), VectorLevel::kPlain);
}

}  // namespace
}  // namespace kiv
