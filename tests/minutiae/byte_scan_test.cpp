// The row scans behind the stage loops: the mask kernels of every vector level agree, and the scan visits
// exactly the passing pixels of any range, the tail of a row included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "quality/minutiae/byte_scan.h"
#include "support/vector_levels.h"

namespace kiv {
namespace {

template <ByteTest test>
bool Passes(uint8_t v, unsigned n) {
  return test == ByteTest::kBelow ? v < n : test == ByteTest::kAtLeast ? v >= n : v == n;
}

template <ByteTest test>
void CheckScans(unsigned n) {
  std::mt19937 random(n * 7 + static_cast<int>(test));
  static const uint8_t kValues[] = {0, 1, 2, 3, 5, 9, 99, 100, 101, 127, 128, 129, 131, 199, 200, 255};
  std::vector<uint8_t> row(200);
  for (int round = 0; round < 40; ++round) {
    for (uint8_t& v : row) v = round % 2 ? kValues[random() % 16] : static_cast<uint8_t>(random());
    for (int i = 0; i + 64 <= static_cast<int>(row.size()); i += 13) {
      uint64_t expected = 0;
      for (int b = 0; b < 64; ++b) expected |= static_cast<uint64_t>(Passes<test>(row[i + b], n)) << b;
      for (VectorLevel level : UsableVectorLevels()) {
        uint64_t masks[2];
        const ByteScanKernels& kernels = ByteScanKernelsFor(level);
        MaskKernel<test>(kernels)(row.data() + i, 1, n, masks);
        ASSERT_EQ(masks[0], expected) << n << ", " << VectorLevelName(level);
      }
    }
    // The scan reads nothing beyond x1: the row is copied into a buffer that ends there.
    const int x0 = static_cast<int>(random() % 70), x1 = x0 + static_cast<int>(random() % 130);
    std::vector<uint8_t> exact(row.begin(), row.begin() + x1);
    std::vector<int> seen, wanted;
    ForEachInRow<test>(exact.data(), x0, x1, n, [&](int x) { seen.push_back(x); });
    for (int x = x0; x < x1; ++x) {
      if (Passes<test>(row[x], n)) wanted.push_back(x);
    }
    ASSERT_EQ(seen, wanted) << x0 << ".." << x1;
    // A window inside a longer buffer may read past x1 up to the buffer's end, but visits the
    // same pixels (buffers ending 0 to 80 bytes past x1 take either way).
    std::vector<uint8_t> longer(row.begin(), row.begin() + std::min<int>(x1 + static_cast<int>(random() % 80), 200));
    seen.clear();
    ForEachInWindowRow<test>(longer.data(), x0, x1, n, longer.data() + longer.size(), [&](int x) { seen.push_back(x); });
    ASSERT_EQ(seen, wanted) << x0 << ".." << x1 << " in " << longer.size();
  }
}

TEST(ByteScan, MasksAndScansAgreeWithTheByteTest) {
  for (unsigned n : {1u, 2u, 3u, 7u, 99u, 128u, 129u, 150u, 200u, 255u}) {
    CheckScans<ByteTest::kBelow>(n);
    CheckScans<ByteTest::kAtLeast>(n);
  }
  for (unsigned n : {0u, 3u, 5u, 200u, 255u}) CheckScans<ByteTest::kEqual>(n);
}

// Several words per call, and both classes from one read, give the plain masks on every level.
TEST(ByteScan, WordRunsAndClassesMatchThePlainMasks) {
  std::mt19937 random(11);
  std::vector<uint8_t> bytes(64 * 5);
  for (uint8_t& v : bytes) v = static_cast<uint8_t>(random());
  const ByteScanKernels& plain = ByteScanKernelsFor(VectorLevel::kPlain);
  for (unsigned k : {1u, 50u, 99u}) {
    uint64_t below[5], atLeast[5];
    plain.below(bytes.data(), 5, k, below);
    plain.atLeast(bytes.data(), 5, 201 - k, atLeast);
    for (VectorLevel level : UsableVectorLevels()) {
      uint64_t fg[5], bg[5], words[5];
      ByteScanKernelsFor(level).classes(bytes.data(), 5, k, 201 - k, fg, bg);
      ByteScanKernelsFor(level).below(bytes.data(), 5, k, words);
      for (int q = 0; q < 5; ++q) {
        EXPECT_EQ(fg[q], below[q]) << k << ", word " << q << ", " << VectorLevelName(level);
        EXPECT_EQ(bg[q], atLeast[q]) << k << ", word " << q << ", " << VectorLevelName(level);
        EXPECT_EQ(words[q], below[q]) << k << ", word " << q << ", " << VectorLevelName(level);
      }
    }
  }
}

TEST(ByteScan, VisitCanStopTheScan) {
  const std::vector<uint8_t> row(100, 3);
  int visits = 0;
  EXPECT_FALSE(ForEachInRow<ByteTest::kEqual>(row.data(), 0, 100, 3, [&](int) { return ++visits < 70; }));
  EXPECT_EQ(visits, 70);
  EXPECT_TRUE(ForEachInRow<ByteTest::kEqual>(row.data(), 0, 100, 4, [&](int) { return false; }));
}

}  // namespace
}  // namespace kiv
