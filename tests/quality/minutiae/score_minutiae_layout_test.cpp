// Decoding the minutiae template and scoring how isolated the minutiae are.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "quality/minutiae/minutiae_template.h"
#include "quality/minutiae/score_minutiae_layout.h"

namespace kiv {
namespace {

// A template with origin (200, 150) and one record per position (magnitudes below 256).
std::vector<uint8_t> TemplateOf(const std::vector<std::pair<int, int>>& positions) {
  std::vector<uint8_t> t(kMinutiaeTemplateSize, 0);
  t[13] = static_cast<uint8_t>(positions.size());
  t[14] = 200;
  t[16] = 150;
  t[19] = 80;
  for (size_t i = 0; i < positions.size(); ++i) {
    const int x = positions[i].first - 200, y = positions[i].second - 150;
    uint8_t* r = &t[32 + 4 * i];
    r[0] = 1;
    r[1] = static_cast<uint8_t>(std::abs(x));
    r[2] = static_cast<uint8_t>(std::abs(y));
    r[3] = static_cast<uint8_t>((x < 0 ? 0x80 : 0) | (y < 0 ? 0x40 : 0));
  }
  return t;
}

struct Scored {
  int score;
  int count;
  std::vector<int> xs, ys;
};

Scored Score(const std::vector<uint8_t>& t) {
  Scored s;
  s.xs.assign(kMinutiaePositionListSize, -1);
  s.ys.assign(kMinutiaePositionListSize, -1);
  s.count = -1;
  s.score = ScoreMinutiaeLayout(t.data(), s.xs.data(), s.ys.data(), &s.count);
  return s;
}

std::vector<std::pair<int, int>> Grid(int n, int spacing) {
  std::vector<std::pair<int, int>> p;
  for (int i = 0; i < n; ++i) p.push_back({100 + spacing * (i % 4), 80 + spacing * (i / 4)});
  return p;
}

TEST(ScoreMinutiaeLayout, Cases) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> positions;
    int score;
  } const cases[] = {
      {"none", {}, 0},
      {"nine minutiae score three each", Grid(9, 3), 27},
      {"ten spread 30 apart", Grid(10, 30), 100},
      {"ten within a 10 x 10 square", Grid(10, 3), 0},
      // Pairs 21 pixels apart, pairs 60 apart: nobody has a second neighbour within 30.
      {"ten in close pairs",
       {{10, 10},
        {31, 10},
        {10, 70},
        {31, 70},
        {10, 130},
        {31, 130},
        {100, 10},
        {121, 10},
        {100, 70},
        {121, 70}},
       100},
      // Four minutiae at the corners of a 15-pixel square plus six far away: the four have three
      // others within 30 (so they count in the second share) but also within 20 (not in the first).
      {"four crowded, six alone",
       {{10, 10},
        {25, 10},
        {10, 25},
        {25, 25},
        {100, 10},
        {160, 10},
        {220, 10},
        {100, 70},
        {160, 70},
        {220, 70}},
       (60 + 100) / 2},
  };
  for (const auto& c : cases) {
    const Scored s = Score(TemplateOf(c.positions));
    EXPECT_EQ(s.score, c.score) << c.name;
    EXPECT_EQ(s.count, static_cast<int>(c.positions.size())) << c.name;
    for (size_t i = 0; i < kMinutiaePositionListSize; ++i) {
      const bool used = i < c.positions.size();
      EXPECT_EQ(s.xs[i], used ? c.positions[i].first : 0) << c.name << " " << i;
      EXPECT_EQ(s.ys[i], used ? c.positions[i].second : 0) << c.name << " " << i;
    }
  }
}

TEST(DecodeMinutiaeTemplate, SignsAndHighFlags) {
  std::vector<uint8_t> t(kMinutiaeTemplateSize, 0);
  t[14] = 0x2C;  // origin x 300
  t[15] = 0x01;
  t[16] = 200;
  const uint8_t records[][4] = {
      {7, 3, 5, 0xC0}, {7, 3, 5, 0x00}, {7, 4, 1, 0x20}, {7, 4, 1, 0x90}, {7, 9, 9, 0x0F}};
  for (size_t i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) t[32 + 4 * i + b] = records[i][b];
  }
  std::vector<int> xs(kMinutiaePositionListSize, -1), ys(kMinutiaePositionListSize, -1);
  DecodeMinutiaeTemplate(5, t.data(), xs.data(), ys.data());
  const std::vector<std::pair<int, int>> expected = {
      {297, 195}, {303, 205}, {560, 201}, {296, 457}, {309, 209}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(xs[i], expected[i].first) << i;
    EXPECT_EQ(ys[i], expected[i].second) << i;
  }
  EXPECT_EQ(xs[5], 0);
  EXPECT_EQ(ys[149], 0);
}

TEST(CountNeighbourRings, RingBoundaries) {
  struct Case {
    int dx, dy;
    int ring;  // first ring k (closer than 5(k+1)) that counts the other minutia; 6 = none
  } const cases[] = {{4, 0, 0},  {5, 0, 1},   {3, 4, 1},   {29, 0, 5}, {21, 20, 5},
                     {30, 0, 6}, {22, 21, 6}, {150, 0, 6}, {0, 400, 6}};
  for (const Case& c : cases) {
    const int xs[2] = {500, 500 + c.dx}, ys[2] = {500, 500 + c.dy};
    int h[6][11] = {};
    CountNeighbourRings(2, xs, ys, h);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(h[k][k >= c.ring ? 1 : 0], 2) << c.dx << "," << c.dy << " ring " << k;
    }
  }
}

TEST(CountNeighbourRings, CountsAreLimitedToTen) {
  std::vector<int> xs(14, 50), ys(14, 50);
  int h[6][11] = {};
  CountNeighbourRings(14, xs.data(), ys.data(), h);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(h[k][10], 14);
}

TEST(DistanceTable, RoundedLengths) {
  for (int a = 0; a < 150; ++a) {
    for (int b = 0; b < 150; ++b) {
      ASSERT_EQ(kDistanceTable.entries[a][b],
                static_cast<int>(std::lround(std::sqrt(a * a + b * b))))
          << a << "," << b;
    }
  }
  EXPECT_EQ(kDistanceTable.entries[149][149], 211);
  EXPECT_EQ(kDistanceTable.entries[2][3], 4);
}

// A count beyond what the 600-byte template can hold (never written here) is cut to the
// records that fit instead of reading past the buffer or the 150-entry lists.
TEST(ScoreMinutiaeLayout, OversizedCountIsCutToTheTemplate) {
  std::vector<uint8_t> t(kMinutiaeTemplateSize, 0);
  t[13] = 255;
  const Scored s = Score(t);
  EXPECT_EQ(s.count, kTemplateMaxRecords);
  EXPECT_EQ(s.score, 0);  // all at the origin: everybody crowded
}

}  // namespace
}  // namespace kiv
