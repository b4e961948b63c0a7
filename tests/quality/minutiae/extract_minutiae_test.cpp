// Minutia directions, candidate rejection, selection and the template bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quality/minutiae/extract_minutiae.h"
#include "quality/minutiae/skeleton_labels.h"
#include "skeleton_art.h"
#include "testkit/plane_views.h"

namespace kiv {
namespace {

using kivtest::Empty;
using kivtest::LabelAll;
using kivtest::Plane;

// A straight ridge of length pixels from (x, y) in steps (dx, dy).
void Ridge(Plane* p, int x, int y, int dx, int dy, int length) {
  for (int i = 0; i < length; ++i) p->at(x + i * dx, y + i * dy) = 1;
}

TEST(MinutiaDirection, EndingsPointIntoTheirRidge) {
  // Straight down and up give 33 and 95, not 32 and 96: the angle table holds 31 (not 32) for
  // short vertical steps.
  struct Case {
    int dx, dy, direction;
  } const cases[] = {{1, 0, 0}, {0, 1, 33}, {-1, 0, 64}, {0, -1, 95}, {1, 1, 16}, {-1, -1, 80}};
  for (const Case& c : cases) {
    Plane p = Empty(60, 60);
    Ridge(&p, 30, 30, c.dx, c.dy, 20);
    LabelAll(&p);
    const Plane before = p;
    EXPECT_EQ(MinutiaDirection(30, 30, ViewOf(p, p.width, p.height)), c.direction)
        << c.dx << "," << c.dy;
    EXPECT_EQ(p.pixels, before.pixels) << "visited marks are cleared";
  }
}

TEST(MinutiaDirection, Bifurcations) {
  // Ridge from the west splitting into north-east and south-east branches: the two closest
  // branch angles (112 and 16) straddle code 0, and their mean wraps to 0.
  Plane fork = Empty(60, 60);
  Ridge(&fork, 29, 30, -1, 0, 15);
  Ridge(&fork, 31, 29, 1, -1, 15);
  Ridge(&fork, 31, 31, 1, 1, 15);
  fork.at(30, 30) = 1;
  LabelAll(&fork);
  ASSERT_EQ(fork.at(30, 30), kSkeletonBifurcation);
  const Plane before = fork;
  EXPECT_EQ(MinutiaDirection(30, 30, ViewOf(fork, fork.width, fork.height)), 0);
  EXPECT_EQ(fork.pixels, before.pixels);

  // Ridge from the south splitting into north-west and north-east branches: pair (80, 112).
  Plane up = Empty(60, 60);
  Ridge(&up, 30, 31, 0, 1, 15);
  Ridge(&up, 29, 29, -1, -1, 15);
  Ridge(&up, 31, 29, 1, -1, 15);
  up.at(30, 30) = 1;
  LabelAll(&up);
  ASSERT_EQ(up.at(30, 30), kSkeletonBifurcation);
  EXPECT_EQ(MinutiaDirection(30, 30, ViewOf(up, up.width, up.height)), 96);

  // A pixel labelled as a bifurcation with only two set neighbours has no direction.
  Plane two = Empty(60, 60);
  Ridge(&two, 20, 30, 1, 0, 20);
  LabelAll(&two);
  two.at(30, 30) = kSkeletonBifurcation;
  EXPECT_EQ(MinutiaDirection(30, 30, ViewOf(two, two.width, two.height)), 128);
  // Nor has a ridge pixel or an empty one.
  EXPECT_EQ(MinutiaDirection(25, 30, ViewOf(two, two.width, two.height)), 128);
  EXPECT_EQ(MinutiaDirection(25, 31, ViewOf(two, two.width, two.height)), 128);
}

TEST(TraceDirectionPath, StopsAtFourteenPointsOrAJunction) {
  Plane p = Empty(60, 60);
  Ridge(&p, 10, 30, 1, 0, 40);
  LabelAll(&p);
  int xs[14], ys[14];
  xs[0] = 10;
  ys[0] = 30;
  p.at(10, 30) |= 0x80;
  EXPECT_EQ(TraceDirectionPath(1, ViewOf(p, p.width, p.height), xs, ys), 14);
  EXPECT_EQ(xs[13], 23);
  p.at(10, 30) &= 0x7F;
  for (int x = 11; x < 50; ++x) EXPECT_EQ(p.at(x, 30), x == 49 ? kSkeletonEnding : kSkeletonRidge);

  Plane shortRidge = Empty(60, 60);
  Ridge(&shortRidge, 10, 30, 1, 0, 4);
  LabelAll(&shortRidge);
  shortRidge.at(10, 30) |= 0x80;
  EXPECT_EQ(TraceDirectionPath(1, ViewOf(shortRidge, shortRidge.width, shortRidge.height), xs, ys),
            4);  // reached the other ending
}

MinutiaCandidateList ListOf(const std::vector<std::pair<int, int>>& positions) {
  MinutiaCandidateList list;
  for (auto [x, y] : positions) {
    list.entries[list.count] = MinutiaCandidate{0, 1, x, y};
    list.keys[list.count] = 0;
    ++list.count;
  }
  return list;
}

TEST(IsCandidateRejected, Crowding) {
  const uint8_t sectors[4] = {0, 0, 0, 0};  // 2 x 2 blocks, direction 0 fits sector 0
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> earlier;
    int x, y;
    bool rejected;
  } const cases[] = {
      {"alone", {}, 0, 0, false},
      {"3 pixels right of an accepted one", {{0, 0}}, 3, 0, true},
      {"4 pixels off in both axes", {{0, 0}}, 4, -4, true},
      {"7 pixels right", {{0, 0}}, 7, 0, false},
      {"7 right with a second within 10", {{0, 0}, {12, 5}}, 7, 0, true},
      {"7 right with a second within 20 only", {{0, 0}, {20, 5}}, 7, 0, false},
      {"two others within 20", {{12, 0}, {-12, 0}}, 0, 0, false},
      {"three others within 20", {{12, 0}, {-12, 0}, {0, 19}}, 0, 0, true},
  };
  for (const auto& c : cases) {
    const MinutiaCandidateList list = ListOf(c.earlier);
    EXPECT_EQ(IsCandidateRejected(ConstPlaneView{sectors, 2, 2}, 0, c.x, c.y, 0, 0, list),
              c.rejected)
        << c.name;
  }
}

TEST(IsCandidateRejected, OrientationAgainstTheBlockSector) {
  const MinutiaCandidateList none{};
  struct Case {
    int direction, sector;
    bool rejected;
  } const cases[] = {{0, 0, false},  {0, 2, false}, {0, 3, true},  {0, 4, true},   {0, 5, true},
                     {0, 6, false},  {64, 4, true}, {32, 0, true}, {32, 4, false}, {127, 7, false},
                     {127, 2, true}, {8, 8, false}, {40, 0, true}};
  for (const Case& c : cases) {
    const uint8_t sectors[1] = {static_cast<uint8_t>(c.sector)};
    EXPECT_EQ(IsCandidateRejected(ConstPlaneView{sectors, 1, 1}, c.direction, 0, 0, 0, 0, none),
              c.rejected)
        << c.direction << " in sector " << c.sector;
  }
}

TEST(SelectMinutiae, KeepsTheSmallestKeysListedByDescendingX) {
  MinutiaCandidateList list;
  const int n = 120;
  for (int i = 0; i < n; ++i) {
    list.entries[i] = MinutiaCandidate{static_cast<uint8_t>(i), 1, (i * 53) % 211 - 100, i};
    list.keys[i] = (i * 37) % 256;  // distinct keys, flagged (>= 128) ones among them
  }
  list.count = n;
  std::vector<int> keys(list.keys, list.keys + n);
  std::sort(keys.begin(), keys.end());
  SelectMinutiae(80, &list);
  ASSERT_EQ(list.count, 80);
  std::vector<int> kept(list.keys, list.keys + 80);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, std::vector<int>(keys.begin(), keys.begin() + 80));
  for (int i = 1; i < 80; ++i) EXPECT_GE(list.entries[i - 1].x, list.entries[i].x);
  for (int i = 0; i < 80; ++i)
    EXPECT_EQ(list.keys[i], (list.entries[i].y * 37) % 256) << "entries and keys move together";
}

TEST(WriteMinutiaeTemplate, ByteLayout) {
  MinutiaCandidateList list;
  list.entries[0] = MinutiaCandidate{17, 1, -3, 5};
  list.entries[1] = MinutiaCandidate{127, 0, 300, -2};
  list.entries[2] = MinutiaCandidate{0, 0, 0, -256};
  list.count = 3;
  MinutiaeTemplateHeader header;
  header.originX = 0x1234;
  header.originY = 187;
  header.count = 3;
  header.capacity = 80;
  std::vector<uint8_t> t(kMinutiaeTemplateSize, 0xEE);
  WriteMinutiaeTemplate(t.data(), header, list);
  const std::vector<uint8_t> head(t.begin(), t.begin() + 32);
  const std::vector<uint8_t> expectedHead = {
      0,   0, 0, 0,  0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 3,    0x34, 0x12,
      187, 0, 0, 80, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(head, expectedHead);
  const std::vector<uint8_t> records(t.begin() + 32, t.begin() + 48);
  const std::vector<uint8_t> expectedRecords = {35, 3, 5,   0x80, 254,  255,  2,    0x40,
                                                0,  0, 255, 0x40, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(records, expectedRecords);
}

TEST(ExtractMinutiae, EmptySkeletonGivesAnEmptyTemplate) {
  Plane p = Empty(61, 50);
  const std::vector<uint8_t> sectors(7 * 6, 0);
  const std::vector<uint8_t> coarse(30 * 25, 0);
  std::vector<uint8_t> t(kMinutiaeTemplateSize, 0xEE);
  ExtractMinutiae(ViewOf(sectors, 7, 6), ViewOf(coarse, p.width / 2, p.height / 2), 80,
                  ViewOf(p, p.width, p.height), t.data());
  EXPECT_EQ(t[13], 0);
  EXPECT_EQ(t[14] + 256 * t[15], 30);
  EXPECT_EQ(t[16] + 256 * t[17], 25);
  EXPECT_EQ(t[19], 80);
  EXPECT_EQ(t[32], 0xEE);
}

// One horizontal segment whose two endings are candidates; the first ending's surroundings are
// moved into a block without direction.
TEST(ExtractMinutiae, CandidatesNearBlocksWithoutDirectionAreDropped) {
  struct Case {
    int emptyBlockX, emptyBlockY;
    int expectedCount;
  } const cases[] = {{-1, -1, 2}, {2, 3, 1}, {1, 3, 1}, {2, 2, 1}, {4, 3, 2}};
  for (const Case& c : cases) {
    Plane p = Empty(80, 60);
    Ridge(&p, 20, 28, 1, 0, 30);  // endings at (20, 28) and (49, 28)
    LabelAll(&p);
    std::vector<uint8_t> sectors(10 * 7, 0);
    if (c.emptyBlockX >= 0) sectors[c.emptyBlockY * 10 + c.emptyBlockX] = 8;
    const std::vector<uint8_t> coarse(40 * 30, 0);
    std::vector<uint8_t> t(kMinutiaeTemplateSize, 0);
    ExtractMinutiae(ViewOf(sectors, 10, 7), ViewOf(coarse, p.width / 2, p.height / 2), 80,
                    ViewOf(p, p.width, p.height), t.data());
    EXPECT_EQ(t[13], c.expectedCount) << c.emptyBlockX << "," << c.emptyBlockY;
  }
}

TEST(ExtractMinutiae, RecordsOfASegment) {
  Plane p = Empty(80, 60);
  Ridge(&p, 20, 28, 1, 0, 30);
  LabelAll(&p);
  const std::vector<uint8_t> sectors(10 * 7, 0);
  const std::vector<uint8_t> coarse(40 * 30, 0);
  std::vector<uint8_t> t(kMinutiaeTemplateSize, 0);
  const Plane before = p;
  ExtractMinutiae(ViewOf(sectors, 10, 7), ViewOf(coarse, p.width / 2, p.height / 2), 80,
                  ViewOf(p, p.width, p.height), t.data());
  EXPECT_EQ(p.pixels, before.pixels);
  ASSERT_EQ(t[13], 2);
  // Origin (40, 30). Listed by descending x: (49, 28) pointing left, then (20, 28) pointing right.
  const std::vector<uint8_t> records(t.begin() + 32, t.begin() + 40);
  EXPECT_EQ(records, (std::vector<uint8_t>{64 * 2 + 1, 9, 2, 0x40, 0 * 2 + 1, 20, 2, 0xC0}));
}

}  // namespace
}  // namespace kiv
