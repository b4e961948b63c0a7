// The quality map on the synthetic sample, whose core, delta and minutiae the estimator reports:
// each overlay's colour sits at the points the observation gives, and nowhere it should not.
// Also the observation itself (one estimate, every result it needs arrived) and the report's
// helpers.
#include "quality_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generate_sample.h"
#include "quality_observation.h"
#include "report_page.h"

namespace kivfir {
namespace {

struct Rgb {
  int r, g, b;
};

bool Near(Rgb c, MapColour want, int tolerance = 12) {
  return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
         std::abs(c.b - want.b) <= tolerance;
}

class QualityMapTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new kivsample::SampleImage(
        kivsample::GenerateSample(kivsample::kSampleWidth, kivsample::kSampleHeight, 1));
    observation_ = new QualityObservation(
        ObserveQuality(image_->width, image_->height, image_->pixels.data()));
    picture_ = new MapPicture;
    std::string error;
    ASSERT_TRUE(DrawQualityMap(image_->pixels.data(), *observation_, "sample", picture_, &error))
        << error;
  }
  static void TearDownTestSuite() {
    delete image_;
    delete observation_;
    delete picture_;
  }

  static const QualityObservation& O() { return *observation_; }

  // The drawn colour at image pixel (x, y).
  static Rgb At(int x, int y) {
    const MapPicture& p = *picture_;
    const uint8_t* c =
        &p.rgb[(static_cast<size_t>(p.imageTop + y) * p.width + p.imageLeft + x) * 3];
    return Rgb{c[0], c[1], c[2]};
  }
  static Rgb AtPoint(double x, double y) {
    return At(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }

  // True when (x, y) is farther than distance from every symbol (singular points and minutiae).
  static bool AwayFromSymbols(double x, double y, double distance, const void* except = nullptr) {
    for (const SingularPoint& p : O().singularPoints)
      if (&p != except && std::hypot(p.x - x, p.y - y) <= distance) return false;
    for (const ObservedMinutia& m : O().minutiae)
      if (&m != except && std::hypot(m.x - x, m.y - y) <= distance) return false;
    return true;
  }

  // True when a pixel of the 3 x 3 square around (x, y) carries the colour.
  static bool ColourAround(double x, double y, MapColour colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Near(AtPoint(x + dx, y + dy), colour, 40)) return true;
    return false;
  }

  static bool Mask(int x, int y) {
    return O().foregroundMask[static_cast<size_t>(y) * O().width + x] == 255;
  }

  static kivsample::SampleImage* image_;
  static QualityObservation* observation_;
  static MapPicture* picture_;
};

kivsample::SampleImage* QualityMapTest::image_ = nullptr;
QualityObservation* QualityMapTest::observation_ = nullptr;
MapPicture* QualityMapTest::picture_ = nullptr;

std::string Show(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// How much more green than red or blue: the direction colour's mark, partly covered or not.
int Greenness(Rgb c) { return c.g - std::max(c.r, c.b); }

TEST_F(QualityMapTest, TheSampleHasEveryKindOfOverlay) {
  ASSERT_EQ(O().code, kiv::kOk);
  int cores = 0, deltas = 0, endings = 0;
  for (const SingularPoint& p : O().singularPoints) {
    cores += p.kind == SingularKind::kCore;
    deltas += p.kind == SingularKind::kDelta;
  }
  for (const ObservedMinutia& m : O().minutiae) endings += m.ending;
  EXPECT_GE(cores, 1);
  EXPECT_GE(deltas, 1);
  EXPECT_GT(endings, 0);
  EXPECT_GT(static_cast<int>(O().minutiae.size()) - endings, 0);
  // The map is the image at one pixel per pixel with the panel below it.
  EXPECT_GE(picture_->width, O().width);
  EXPECT_GT(picture_->height, O().height);
}

// One estimate: the observer saw every result the map needs, and the score and sub-scores are
// those of a plain call.
TEST_F(QualityMapTest, ObservationIsCompleteAndMatchesThePlainEstimate) {
  EXPECT_EQ(O().missing, "");
  int score = 0;
  kiv::QualityDetails d{};
  ASSERT_EQ(
      kiv::EstimateImageQuality(image_->width, image_->height, image_->pixels.data(), &score, &d),
      kiv::kOk);
  EXPECT_EQ(O().score, score);
  EXPECT_EQ(0, std::memcmp(&O().details, &d, sizeof d));
  EXPECT_EQ(O().foregroundMask.size(), static_cast<size_t>(O().width) * O().height);
  EXPECT_EQ(O().blocksWide, O().width / kObservedBlockSize);
  EXPECT_EQ(O().blocksHigh, O().height / kObservedBlockSize);
}

// Block corner pixels lie beyond the reach of every direction line: there the map shows the
// foreground in plain grey and the rest tinted.
TEST_F(QualityMapTest, OutsideTheForegroundIsTinted) {
  int inside = 0, outside = 0;
  for (int y = 0; y < O().height; y += kObservedBlockSize) {
    for (int x = 0; x < O().width; x += kObservedBlockSize) {
      if (!AwayFromSymbols(x, y, 20)) continue;
      const Rgb c = At(x, y);
      if (Mask(x, y)) {
        ++inside;
        EXPECT_TRUE(c.r == c.g && c.g == c.b) << "foreground pixel " << x << "," << y << Show(c);
      } else {
        ++outside;
        EXPECT_GT(c.b - c.r, 60) << "background pixel " << x << "," << y << Show(c);
      }
    }
  }
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 500);
}

// Every block with a usable direction has the direction colour at its centre, and a line that
// runs along the direction, not across it; blocks without one have none.
TEST_F(QualityMapTest, RidgeDirectionsRunThroughTheirBlocks) {
  int drawn = 0, blank = 0;
  const double kPi = 3.14159265358979323846;
  for (int by = 0; by < O().blocksHigh; ++by) {
    for (int bx = 0; bx < O().blocksWide; ++bx) {
      const double cx = bx * kObservedBlockSize + 4.5, cy = by * kObservedBlockSize + 4.5;
      if (!AwayFromSymbols(cx, cy, 20)) continue;
      const int code = O().blockDirections[static_cast<size_t>(by) * O().blocksWide + bx];
      const Rgb centre = AtPoint(cx, cy);
      if (code >= kDirectionCodeCount) {
        ++blank;
        EXPECT_LE(Greenness(centre), 0) << "block " << bx << "," << by << Show(centre);
        continue;
      }
      ++drawn;
      EXPECT_TRUE(Near(centre, kDirectionColour)) << "block " << bx << "," << by << Show(centre);
      const double a = code * 1.5 * kPi / 180;
      const Rgb along = AtPoint(cx + 2.2 * std::cos(a), cy + 2.2 * std::sin(a));
      const Rgb across = AtPoint(cx - 3 * std::sin(a), cy + 3 * std::cos(a));
      EXPECT_GT(Greenness(along), 40) << "block " << bx << "," << by << " code " << code;
      EXPECT_LE(Greenness(across), 0) << "block " << bx << "," << by << " code " << code;
    }
  }
  EXPECT_GT(drawn, 500);
  EXPECT_GT(blank, 100);
}

TEST_F(QualityMapTest, CoresAndDeltasCarryTheirColours) {
  for (const SingularPoint& p : O().singularPoints) {
    const MapColour want = p.kind == SingularKind::kDelta ? kDeltaColour : kCoreColour;
    EXPECT_TRUE(Near(At(p.x, p.y), want))
        << "singular point " << int(p.kind) << " at " << p.x << "," << p.y << Show(At(p.x, p.y));
  }
}

// Each minutia's marker has its kind's colour, and its tail leaves along its direction.
TEST_F(QualityMapTest, MinutiaeCarryTheirKindsColourAndDirection) {
  const double kPi = 3.14159265358979323846;
  int checked = 0;
  for (const ObservedMinutia& m : O().minutiae) {
    if (!AwayFromSymbols(m.x, m.y, 16, &m)) continue;
    ++checked;
    const MapColour want = m.ending ? kEndingColour : kBifurcationColour;
    EXPECT_TRUE(Near(At(m.x, m.y), want)) << m.x << "," << m.y << Show(At(m.x, m.y));
    const double a = m.direction * 2 * kPi / 128;
    const double tx = m.x + 0.5 + 8 * std::cos(a), ty = m.y + 0.5 + 8 * std::sin(a);
    const double bx = m.x + 0.5 - 8 * std::cos(a), by = m.y + 0.5 - 8 * std::sin(a);
    EXPECT_TRUE(ColourAround(tx, ty, want)) << m.x << "," << m.y << " no tail along " << a;
    EXPECT_FALSE(ColourAround(bx, by, want)) << m.x << "," << m.y << " a tail behind";
  }
  EXPECT_GT(checked, 20);
}

// A picture cairo cannot hold is refused with a reason instead of drawn.
TEST(QualityMap, RefusesAPictureTooLargeToDraw) {
  QualityObservation o;
  o.code = kiv::kOk;
  o.width = 40000;
  o.height = 8;
  std::vector<uint8_t> pixels(static_cast<size_t>(o.width) * o.height, 128);
  MapPicture picture;
  std::string error;
  EXPECT_FALSE(DrawQualityMap(pixels.data(), o, "", &picture, &error));
  EXPECT_NE(error, "");
}

TEST(Report, Base64OfTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xff\xfe", "//4="}};
  for (const auto& [in, out] : cases) {
    const std::string s = in;
    EXPECT_EQ(Base64(std::vector<uint8_t>(s.begin(), s.end())), out) << in;
  }
}

TEST(Report, QuartilesInterpolateBetweenTheSortedScores) {
  const struct {
    std::vector<int> scores;
    double lower, median, upper;
  } cases[] = {{{}, 0, 0, 0},
               {{50}, 50, 50, 50},
               {{10, 20}, 12.5, 15, 17.5},
               {{40, 10, 30, 20}, 17.5, 25, 32.5},
               {{-4, 99, 50, 50, 70}, 50, 50, 70}};
  for (const auto& c : cases) {
    const ScoreQuartiles q = QuartilesOf(c.scores);
    EXPECT_EQ(q.lower, c.lower);
    EXPECT_EQ(q.median, c.median);
    EXPECT_EQ(q.upper, c.upper);
  }
}

TEST(Report, HrefsEncodeEveryByteThatIsNotPlain) {
  EXPECT_EQ(HrefOf("r.maps/a-b_c~1.pgm.map.png"), "r.maps/a-b_c~1.pgm.map.png");
  EXPECT_EQ(HrefOf("my maps/a#1?&\"<'.png"), "my%20maps/a%231%3F%26%22%3C%27.png");
  EXPECT_EQ(HrefOf("caf\xc3\xa9"), "caf%C3%A9");
}

TEST(Report, HistogramBinsCoverTheWholeScoreRange) {
  const std::pair<int, int> cases[] = {{-4, 0}, {-1, 0}, {0, 1},   {9, 1},
                                       {10, 2}, {89, 9}, {90, 10}, {99, 10}};
  for (const auto& [score, bin] : cases) EXPECT_EQ(HistogramBin(score), bin) << score;
}

}  // namespace
}  // namespace kivfir
