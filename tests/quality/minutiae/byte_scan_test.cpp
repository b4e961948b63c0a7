// The row scans behind the stage loops: the mask kernels of every vector level agree, and the scan
// visits exactly the passing pixels of any range, the tail of a row included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "quality/minutiae/byte_scan.h"
#include "testkit/vector_levels.h"

namespace kiv {
namespace {

template <ByteTest test>
bool Passes(uint8_t v, unsigned n) {
  if (test == ByteTest::kOdd) return (v & 1) != 0;
  return test == ByteTest::kBelow ? v < n : test == ByteTest::kAtLeast ? v >= n : v == n;
}

template <ByteTest test>
void CheckScans(unsigned n) {
  std::mt19937 random(n * 7 + static_cast<int>(test));
  static const uint8_t kValues[] = {0,   1,   2,   3,   5,   9,   99,  100,
                                    101, 127, 128, 129, 131, 199, 200, 255};
  std::vector<uint8_t> row(200);
  for (int round = 0; round < 40; ++round) {
    for (uint8_t& v : row) v = round % 2 ? kValues[random() % 16] : static_cast<uint8_t>(random());
    for (int i = 0; i + 64 <= static_cast<int>(row.size()); i += 13) {
      uint64_t expected = 0;
      for (int b = 0; b < 64; ++b)
        expected |= static_cast<uint64_t>(Passes<test>(row[i + b], n)) << b;
      for (VectorLevel level : UsableVectorLevels()) {
        ASSERT_EQ(Mask64<test>(row.data() + i, n, ByteScanFor(level)), expected)
            << n << ", " << VectorLevelName(level);
      }
    }
    // The scan reads nothing beyond x1: the row is copied into a buffer that ends there.
    const int x0 = static_cast<int>(random() % 70), x1 = x0 + static_cast<int>(random() % 130);
    std::vector<uint8_t> exact(row.begin(), row.begin() + x1);
    std::vector<int> seen, wanted;
    ForEachInRow<test>(exact.data(), x0, x1, n, CurrentByteScan(),
                       [&](int x) { seen.push_back(x); });
    for (int x = x0; x < x1; ++x) {
      if (Passes<test>(row[x], n)) wanted.push_back(x);
    }
    ASSERT_EQ(seen, wanted) << x0 << ".." << x1;
    // A window inside a longer buffer may read past x1 up to the buffer's end, but visits the
    // same pixels (buffers ending 0 to 80 bytes past x1 take either way).
    std::vector<uint8_t> longer(
        row.begin(), row.begin() + std::min<int>(x1 + static_cast<int>(random() % 80), 200));
    seen.clear();
    ForEachInWindowRow<test>(longer.data(), x0, x1, n, longer.data() + longer.size(),
                             CurrentByteScan(), [&](int x) { seen.push_back(x); });
    ASSERT_EQ(seen, wanted) << x0 << ".." << x1 << " in " << longer.size();
    if (test == ByteTest::kAtLeast) {
      // The sparse scan, and its test of whole stretches on every level.
      seen.clear();
      ForEachSparseInRow(exact.data(), x0, x1, n, CurrentByteScan(),
                         [&](int x) { seen.push_back(x); });
      ASSERT_EQ(seen, wanted) << "sparse " << x0 << ".." << x1;
      for (int i = 0; i + 64 <= static_cast<int>(row.size()); i += 29) {
        bool any = false;
        for (int b = 0; b < 64; ++b) any = any || row[i + b] >= n;
        for (VectorLevel level : UsableVectorLevels())
          ASSERT_EQ(AnyAtLeast64(row.data() + i, n, ByteScanFor(level)), any) << n;
      }
    }
  }
}

TEST(ByteScan, MasksAndScansAgreeWithTheByteTest) {
  for (unsigned n : {1u, 2u, 3u, 7u, 99u, 128u, 129u, 150u, 200u, 255u}) {
    CheckScans<ByteTest::kBelow>(n);
    CheckScans<ByteTest::kAtLeast>(n);
  }
  for (unsigned n : {0u, 3u, 5u, 200u, 255u}) CheckScans<ByteTest::kEqual>(n);
  CheckScans<ByteTest::kOdd>(0);
}

// The test of a whole stretch: bytes just below n everywhere, with one byte of n at each edge of
// the four 16-byte lanes, or nowhere.
TEST(ByteScan, AnyAtLeastFindsTheOneByte) {
  for (unsigned n : {1u, 3u, 128u, 129u, 255u}) {
    for (int at : {-1, 0, 15, 16, 31, 32, 47, 48, 63}) {
      std::vector<uint8_t> bytes(64, static_cast<uint8_t>(n - 1));
      if (at >= 0) bytes[at] = static_cast<uint8_t>(n);
      for (VectorLevel level : UsableVectorLevels())
        EXPECT_EQ(AnyAtLeast64(bytes.data(), n, ByteScanFor(level)), at >= 0)
            << n << " at " << at << ", " << VectorLevelName(level);
    }
  }
}

// Both classes from one read give the masks of the two tests on every level.
TEST(ByteScan, PixelClassesMatchTheTwoMasks) {
  std::mt19937 random(11);
  std::vector<uint8_t> bytes(64);
  for (uint8_t& v : bytes) v = static_cast<uint8_t>(random());
  for (unsigned k : {1u, 50u, 99u}) {
    for (VectorLevel level : UsableVectorLevels()) {
      uint64_t fg, bg;
      PixelClasses64(bytes.data(), k, 201 - k, ByteScanFor(level), &fg, &bg);
      EXPECT_EQ(fg, Mask64Plain<ByteTest::kBelow>(bytes.data(), k))
          << k << ", " << VectorLevelName(level);
      EXPECT_EQ(bg, Mask64Plain<ByteTest::kAtLeast>(bytes.data(), 201 - k))
          << k << ", " << VectorLevelName(level);
    }
  }
}

TEST(ByteScan, VisitCanStopTheScan) {
  const std::vector<uint8_t> row(100, 3);
  int visits = 0;
  EXPECT_FALSE(ForEachInRow<ByteTest::kEqual>(row.data(), 0, 100, 3, CurrentByteScan(),
                                              [&](int) { return ++visits < 70; }));
  EXPECT_EQ(visits, 70);
  EXPECT_TRUE(ForEachInRow<ByteTest::kEqual>(row.data(), 0, 100, 4, CurrentByteScan(),
                                             [&](int) { return false; }));
}

}  // namespace
}  // namespace kiv
