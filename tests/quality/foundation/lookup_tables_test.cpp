// The lookup tables' telling entries and the angle helpers' defining cases.
#include <gtest/gtest.h>

#include "quality/foundation/lookup_tables.h"

namespace kiv {
namespace {

// Pins selected table entries and then checks the angle helpers on small vectors whose angles are
// easy to work out. Two scales are in play: 240 codes to a full turn, where a quarter is 60, and
// 128 codes, where a quarter is 32. The expected codes of the helpers agree with the arctangent
// entries tested before them.
struct TableEntry {
  const char* table;
  int k;
  int expected;
};

TEST(LookupTables, TellingEntries) {
  // Index k means 3k degrees scaled by 10000 in the first pair, and 1.5k degrees scaled by 8192 in
  // the second. Rounding is uneven and must be kept: sine3 holds 4999 at 30 degrees but 5000 at
  // 150.
  const TableEntry cases[] = {
      {"sine3", 0, 0},          {"sine3", 10, 4999},     {"sine3", 30, 9999},
      {"sine3", 50, 5000},      {"sine3", 60, 0},        {"sine3", 90, -9999},
      {"sine3", 70, -4999},     {"cosine3", 0, 10000},   {"cosine3", 20, 5000},
      {"cosine3", 40, -4999},   {"cosine3", 60, -9999},  {"cosine3", 100, 4999},
      {"sine15", 0, 0},         {"sine15", 20, 4095},    {"sine15", 60, 8192},
      {"sine15", 100, 4096},    {"sine15", 140, -4095},  {"sine15", 180, -8192},
      {"cosine15", 0, 8192},    {"cosine15", 40, 4096},  {"cosine15", 80, -4095},
      {"cosine15", 120, -8192}, {"cosine15", 200, 4095},
  };
  for (const TableEntry& c : cases) {
    std::string t = c.table;
    // Any name but the first three selects kCosine15, so a new row needs its table's exact name.
    int v = t == "sine3"     ? kSine3[c.k]
            : t == "cosine3" ? kCosine3[c.k]
            : t == "sine15"  ? kSine15[c.k]
                             : kCosine15[c.k];
    EXPECT_EQ(v, c.expected) << t << "[" << c.k << "]";
  }
}

TEST(LookupTables, Arctangent128) {
  EXPECT_EQ(kArctangent128[0][0], 0);
  for (int i = 1; i < 128; ++i) {
    EXPECT_EQ(kArctangent128[0][i], 0);
    EXPECT_EQ(kArctangent128[i][0], 60);
    EXPECT_EQ(kArctangent128[i][i], 30);
  }
  // The first index is the vertical part. atan(1/2) is 26.57 degrees, or 17.7 steps of 1.5
  // degrees, stored as 17.
  EXPECT_EQ(kArctangent128[1][2], 17);
  EXPECT_EQ(kArctangent128[86][49], 40);
}

TEST(LookupTables, Arctangent150) {
  EXPECT_EQ(kArctangent150[0][0], 16);
  // Here the first index is the horizontal part, the reverse of kArctangent128. Straight up reads
  // 31 for short vectors and the full quarter, 32, only from 31 on.
  for (int y = 1; y < 150; ++y) EXPECT_EQ(kArctangent150[0][y], y <= 30 ? 31 : 32) << y;
  for (int i = 1; i < 150; ++i) {
    EXPECT_EQ(kArctangent150[i][i], 16);
    EXPECT_EQ(kArctangent150[i][0], 0);
  }
}

struct AngleCase {
  int a, b, expected;
};

TEST(AngleHelpers, VectorAngle240) {
  const AngleCase cases[] = {{0, 0, 0},    {1, 0, 0},    {0, 1, 60},    {-1, 0, 120},
                             {0, -1, 180}, {1, -1, 210}, {-1, -1, 150}, {8192, 8192, 30},
                             {-1, 1, 90},  {2, 1, 17}};
  for (const AngleCase& c : cases)
    EXPECT_EQ(VectorAngle240(c.a, c.b), c.expected) << c.a << "," << c.b;
  // From (5, 5) to (4, 5) is the vector (-1, 0), half a turn.
  EXPECT_EQ(PointAngle240(5, 5, 4, 5), 120);
}

TEST(AngleHelpers, VectorAngle128) {
  const AngleCase cases[] = {{0, 0, 16},  {1, 0, 0},    {0, 1, 31}, {0, 40, 32},
                             {-1, 0, 64}, {0, -40, 96}, {5, 5, 16}};
  for (const AngleCase& c : cases)
    EXPECT_EQ(VectorAngle128(c.a, c.b), c.expected) << c.a << "," << c.b;
  EXPECT_EQ(AngleCode(3, 3, 3, 43), 32);
}

TEST(AngleHelpers, DoubledAngleVectors) {
  const uint8_t codes[] = {30, 0x9E, 0, 127, 60};
  // Both arrays start uninitialised, so the zeros expected for skipped codes must be written by
  // the helper.
  int c[5], s[5];
  // Code 30 is 45 degrees; doubled it is 90, giving (0, 8192). Code 0x9E is the same 30 with bit 7
  // set.
  DoubledAngleVectors(c, s, codes, 5);
  // Flagged codes (bit 7) and 127 have no vector.
  const int wantC[5] = {0, 0, 8192, 0, -8192}, wantS[5] = {8192, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c[i], wantC[i]) << int(codes[i]);
    EXPECT_EQ(s[i], wantS[i]) << int(codes[i]);
  }
}

}  // namespace
}  // namespace kiv
