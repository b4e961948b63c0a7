// The row scans behind the stage loops: both mask implementations agree, and the scan visits
// exactly the passing pixels of any range, the tail of a row included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "quality/minutiae/byte_scan.h"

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
      ASSERT_EQ(Mask64Portable<test>(row.data() + i, n), expected) << n;
#ifdef KIV_BYTE_SCAN_SSE2
      ASSERT_EQ(Mask64Sse2<test>(row.data() + i, n), expected) << n;
#endif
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

TEST(ByteScan, VisitCanStopTheScan) {
  const std::vector<uint8_t> row(100, 3);
  int visits = 0;
  EXPECT_FALSE(ForEachInRow<ByteTest::kEqual>(row.data(), 0, 100, 3, [&](int) { return ++visits < 70; }));
  EXPECT_EQ(visits, 70);
  EXPECT_TRUE(ForEachInRow<ByteTest::kEqual>(row.data(), 0, 100, 4, [&](int) { return false; }));
}

}  // namespace
}  // namespace kiv
