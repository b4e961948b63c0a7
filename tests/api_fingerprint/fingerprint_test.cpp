// The second library's interface: its status list is the library's own, its rating is the
// estimator's (the golden values of the corpus) with what the estimator found, padded rows and
// caller-sized structures are read as documented, and its export and import write and read the
// first library's bytes, naming the image or view at fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KivExportRawToISO.h"
#include "KivFingerprint.h"
#include "support/status.h"
#include "testkit/golden_quality.h"
#include "testkit/test_data.h"

namespace {

using kivtest::GreyImage;

KivFp_Rating NewRating() {
  KivFp_Rating rating{};
  rating.structSize = sizeof rating;
  return rating;
}

KivFp_Fault NewFault() {
  KivFp_Fault fault{};
  fault.structSize = sizeof fault;
  return fault;
}

// A synthetic print: slanted sinusoidal ridges inside an ellipse on white.
GreyImage Ridges(int width, int height, int seed) {
  GreyImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 255)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width * 0.4),
                   dy = (y - height / 2.0) / (height * 0.45);
      if (dx * dx + dy * dy > 1.0) continue;
      const double v = std::sin((x * 0.8 + y * 0.5 + seed) * 0.7 + 0.002 * x * y);
      image.at(x, y) = uint8_t(128 + 90 * v);
    }
  }
  return image;
}

// The header's list of statuses, read from its text, against the library's list: every row has
// its enumerator KIVFP_<KEY> with the row's value, and the header names no other status.
TEST(FingerprintStatus, TheHeadersEnumeratorsAreTheStatusList) {
  const std::string here = __FILE__;
  const std::string header = here.substr(0, here.rfind("/tests/")) + "/include/KivFingerprint.h";
  std::ifstream in(header);
  ASSERT_TRUE(in) << header;
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("typedef enum KivFp_Status");
  const size_t end = all.find("} KivFp_Status;");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string list = all.substr(begin, end - begin);
  std::map<std::string, long> declared;
  // Each enumerator reads "KIVFP_<KEY> = <value>" (std::regex is left out: GCC warns inside it).
  const std::string prefix = "KIVFP_";
  for (size_t at = list.find(prefix); at != std::string::npos; at = list.find(prefix, at + 1)) {
    const size_t keyEnd =
        list.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", at + prefix.size());
    if (keyEnd == std::string::npos || list.compare(keyEnd, 3, " = ") != 0) continue;
    declared[list.substr(at + prefix.size(), keyEnd - at - prefix.size())] =
        std::stol(list.substr(keyEnd + 3));
  }
  for (const kiv::StatusRow& row : kiv::kStatusRows) {
    std::string name = row.key;
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(declared.count(name)) << "KIVFP_" << name << " is not in the header";
    EXPECT_EQ(declared[name], long(row.value)) << name;
    EXPECT_STREQ(KivFp_StatusName(row.value), row.text);
    declared.erase(name);
  }
  EXPECT_TRUE(declared.empty()) << "in the header only: KIVFP_" << declared.begin()->first;
  EXPECT_STREQ(KivFp_StatusName(7), "unknown status");
  EXPECT_EQ(KivFp_Version(), uint32_t(KIVFP_VERSION_NUMBER));
}

// Every corpus image: the golden score and sub-scores, the foreground count, the minutiae and
// singular points of the golden run, through padded rows.
TEST(FingerprintRating, CorpusGivesTheGoldenValuesAndWhatTheEstimatorFound) {
  const std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    GreyImage image;
    kivtest::GoldenFile golden;
    ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name + ".pgm", &image));
    ASSERT_TRUE(kivtest::ReadGoldenFile(name, &golden));
    // Rows padded by 13 bytes of noise that must not be read as pixels.
    const uint32_t stride = uint32_t(image.width) + 13;
    std::vector<uint8_t> padded(size_t(stride) * image.height);
    for (size_t i = 0; i < padded.size(); ++i) padded[i] = uint8_t(i * 131);
    for (int y = 0; y < image.height; ++y)
      std::memcpy(&padded[size_t(y) * stride], &image.pixels[size_t(y) * image.width],
                  size_t(image.width));

    KivFp_Rating rating = NewRating();
    std::vector<KivFp_Minutia> minutiae(KIVFP_MAX_MINUTIAE);
    std::vector<KivFp_SingularPoint> points(KIVFP_MAX_SINGULAR_POINTS);
    KivFp_Features features{sizeof(KivFp_Features), KIVFP_MAX_MINUTIAE, minutiae.data(),
                            KIVFP_MAX_SINGULAR_POINTS, points.data()};
    ASSERT_EQ(KivFp_RateImage(padded.data(), uint32_t(image.width), uint32_t(image.height), stride,
                              &rating, &features),
              KIVFP_OK);
    int wantScore = 0;
    const kiv::QualityDetails want = kivtest::GoldenDetails(golden, &wantScore);
    EXPECT_EQ(rating.score, wantScore);
    kivtest::ExpectSameDetails(
        kiv::QualityDetails{rating.contrastScore, rating.clarityScore, rating.blockScore,
                            rating.darkPixelPercent, rating.consistencyScore, rating.balanceScore,
                            rating.areaScore, rating.minutiaeScore},
        want);
    EXPECT_EQ(rating.foregroundPixels, uint32_t(golden.Int("N")));
    EXPECT_GT(rating.foregroundPixels, 0u);
    EXPECT_EQ(rating.flags, 0u);

    // The layout score's minutiae: its count and decoded positions, in its order.
    ASSERT_EQ(rating.minutiaeCount, uint32_t(golden.Int("minutiae_count")));
    EXPECT_EQ(rating.endingCount + rating.bifurcationCount, rating.minutiaeCount);
    const std::vector<long long> xs = golden.Ints("minutiae_x"), ys = golden.Ints("minutiae_y");
    uint32_t endings = 0;
    for (uint32_t i = 0; i < rating.minutiaeCount; ++i) {
      EXPECT_EQ(minutiae[i].x, xs[i]) << i;
      EXPECT_EQ(minutiae[i].y, ys[i]) << i;
      EXPECT_GE(minutiae[i].direction, 0.0f);
      EXPECT_LT(minutiae[i].direction, 360.0f);
      EXPECT_EQ(std::fmod(minutiae[i].direction, 2.8125f), 0.0f);
      endings += minutiae[i].type == KIVFP_MINUTIA_ENDING ? 1 : 0;
    }
    EXPECT_EQ(endings, rating.endingCount);

    // The singular point record's points, in its order.
    const std::vector<long long> record = golden.Ints("singular_record");
    ASSERT_EQ(record.size(), 9u);
    std::vector<KivFp_SingularPoint> wantPoints;
    const int at[4][2] = {{0, 1}, {3, 4}, {5, 6}, {7, 8}};
    const uint32_t type[4] = {KIVFP_POINT_CORE, KIVFP_POINT_INVERTED_CORE, KIVFP_POINT_DELTA,
                              KIVFP_POINT_DELTA};
    for (int k = 0; k < 4; ++k) {
      if (record[at[k][0]] != 0 && record[at[k][1]] != 0)
        wantPoints.push_back({int32_t(record[at[k][0]]), int32_t(record[at[k][1]]), type[k]});
    }
    ASSERT_EQ(rating.coreCount + rating.deltaCount, wantPoints.size());
    for (size_t k = 0; k < wantPoints.size(); ++k) {
      EXPECT_EQ(points[k].x, wantPoints[k].x);
      EXPECT_EQ(points[k].y, wantPoints[k].y);
      EXPECT_EQ(points[k].type, wantPoints[k].type);
    }
  }
}

// Images in which the estimator finds no foreground: the score stays the estimator's, the flag
// and the count say what it found.
TEST(FingerprintRating, NoForegroundIsFlaggedWhateverTheScore) {
  struct Case {
    const char* what;
    int value;  // -1: a gradient, -2: noise
  } cases[] = {{"blank", 255}, {"flat grey", 128}, {"gradient", -1}, {"noise", -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GreyImage image{400, 500, std::vector<uint8_t>(400 * 500)};
    uint32_t random = 12345;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        random = random * 1103515245u + 12345u;
        image.at(x, y) = c.value >= 0    ? uint8_t(c.value)
                         : c.value == -1 ? uint8_t(x * 255 / 399)
                                         : uint8_t(random >> 24);
      }
    }
    KivFp_Rating rating = NewRating();
    ASSERT_EQ(KivFp_RateImage(image.pixels.data(), 400, 500, 0, &rating, nullptr), KIVFP_OK);
    EXPECT_EQ(rating.foregroundPixels, 0u);
    EXPECT_EQ(rating.flags & KIVFP_FLAG_NO_FOREGROUND, KIVFP_FLAG_NO_FOREGROUND);
    EXPECT_EQ(rating.score, 50 + rating.minutiaeScore / 10);
  }
  const GreyImage print = Ridges(300, 360, 0);
  KivFp_Rating rating = NewRating();
  ASSERT_EQ(KivFp_RateImage(print.pixels.data(), 300, 360, 0, &rating, nullptr), KIVFP_OK);
  EXPECT_GT(rating.foregroundPixels, 0u);
  EXPECT_EQ(rating.flags, 0u);
}

TEST(FingerprintRating, RefusalsNameTheirCauseAndClearTheRating) {
  const GreyImage image = Ridges(64, 64, 1);
  KivFp_Minutia one[1];
  struct Case {
    const char* what;
    const uint8_t* pixels;
    uint32_t width, height, stride, structSize;
    KivFp_Features features;
    bool withFeatures;
    int32_t expect;
  } cases[] = {
      {"null pixels", nullptr, 64, 64, 0, sizeof(KivFp_Rating), {}, false, KIVFP_BAD_ARGUMENT},
      {"stride below width",
       image.pixels.data(),
       64,
       64,
       63,
       sizeof(KivFp_Rating),
       {},
       false,
       KIVFP_BAD_ARGUMENT},
      {"rating of an older, smaller layout",
       image.pixels.data(),
       64,
       64,
       0,
       sizeof(KivFp_Rating) - 4,
       {},
       false,
       KIVFP_BAD_ARGUMENT},
      {"features without their array",
       image.pixels.data(),
       64,
       64,
       0,
       sizeof(KivFp_Rating),
       {sizeof(KivFp_Features), 5, nullptr, 0, nullptr},
       true,
       KIVFP_BAD_ARGUMENT},
      {"features of a smaller layout",
       image.pixels.data(),
       64,
       64,
       0,
       sizeof(KivFp_Rating),
       {8, 1, one, 0, nullptr},
       true,
       KIVFP_BAD_ARGUMENT},
      {"7 wide",
       image.pixels.data(),
       7,
       64,
       64,
       sizeof(KivFp_Rating),
       {},
       false,
       KIVFP_IMAGE_TOO_SMALL},
      {"0 high",
       image.pixels.data(),
       64,
       0,
       0,
       sizeof(KivFp_Rating),
       {},
       false,
       KIVFP_IMAGE_TOO_SMALL},
      {"beyond 2^31 pixels",
       image.pixels.data(),
       65536,
       65536,
       0,
       sizeof(KivFp_Rating),
       {},
       false,
       KIVFP_UNSUPPORTED_SIZE},
      {"8 x 8 in a wider buffer",
       image.pixels.data(),
       8,
       8,
       64,
       sizeof(KivFp_Rating),
       {},
       false,
       KIVFP_OK},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivFp_Rating rating;
    std::memset(&rating, 0x5A, sizeof rating);
    rating.structSize = c.structSize;
    EXPECT_EQ(KivFp_RateImage(c.pixels, c.width, c.height, c.stride, &rating,
                              c.withFeatures ? &c.features : nullptr),
              c.expect);
    EXPECT_EQ(rating.structSize, c.structSize);
    if (c.expect != KIVFP_OK && c.structSize == sizeof rating) {
      EXPECT_EQ(rating.score, 0);
    }
  }
  EXPECT_EQ(KivFp_RateImage(image.pixels.data(), 64, 64, 0, nullptr, nullptr), KIVFP_BAD_ARGUMENT);
}

// A caller of a later version passes larger structures: the fields this library knows are
// filled, the rest zeroed, structSize kept; small arrays get their first entries only.
TEST(FingerprintRating, LargerStructuresAndSmallArraysAreFilledAsFarAsTheyGo) {
  const GreyImage print = Ridges(300, 360, 2);
  struct Newer {
    KivFp_Rating rating;
    uint32_t later[5];
  } newer;
  std::memset(&newer, 0x5A, sizeof newer);
  newer.rating.structSize = sizeof newer;
  KivFp_Minutia two[3];
  std::memset(two, 0x5A, sizeof two);
  KivFp_Features features{sizeof features, 2, two, 0, nullptr};
  ASSERT_EQ(KivFp_RateImage(print.pixels.data(), 300, 360, 0, &newer.rating, &features), KIVFP_OK);
  EXPECT_EQ(newer.rating.structSize, sizeof newer);
  for (uint32_t v : newer.later) EXPECT_EQ(v, 0u);
  KivFp_Rating plain = NewRating();
  std::vector<KivFp_Minutia> all(KIVFP_MAX_MINUTIAE);
  KivFp_Features allFeatures{sizeof allFeatures, KIVFP_MAX_MINUTIAE, all.data(), 0, nullptr};
  ASSERT_EQ(KivFp_RateImage(print.pixels.data(), 300, 360, 0, &plain, &allFeatures), KIVFP_OK);
  EXPECT_EQ(std::memcmp(&plain.score, &newer.rating.score, sizeof plain - 4), 0);
  ASSERT_GE(plain.minutiaeCount, 3u) << "the synthetic print needs a few minutiae";
  EXPECT_EQ(std::memcmp(two, all.data(), 2 * sizeof(KivFp_Minutia)), 0);
  const uint8_t* third = reinterpret_cast<const uint8_t*>(&two[2]);
  for (size_t i = 0; i < sizeof(KivFp_Minutia); ++i) EXPECT_EQ(third[i], 0x5A);
}

TEST(FingerprintRating, ThreadsRatingAtOnceGetTheSameValues) {
  const GreyImage print = Ridges(256, 320, 3);
  KivFp_Rating alone = NewRating();
  ASSERT_EQ(KivFp_RateImage(print.pixels.data(), 256, 320, 0, &alone, nullptr), KIVFP_OK);
  std::vector<KivFp_Rating> seen(6, NewRating());
  std::vector<std::thread> threads;
  for (KivFp_Rating& r : seen) {
    threads.emplace_back(
        [&print, &r] { KivFp_RateImage(print.pixels.data(), 256, 320, 0, &r, nullptr); });
  }
  for (std::thread& t : threads) t.join();
  for (const KivFp_Rating& r : seen) EXPECT_EQ(std::memcmp(&r, &alone, sizeof r), 0);
}

// Four images of 128 x 96 in rows padded to 140 bytes, and the same images packed.
struct FourImages {
  std::vector<GreyImage> packed;
  std::vector<std::vector<uint8_t>> padded;
  std::vector<const uint8_t*> pointers;
  static constexpr uint32_t kStride = 140;
  FourImages() {
    for (int i = 0; i < 4; ++i) {
      packed.push_back(Ridges(128, 96, i * 3));
      std::vector<uint8_t> rows(kStride * 96, uint8_t(7 * i));
      for (int y = 0; y < 96; ++y)
        std::memcpy(&rows[size_t(y) * kStride], &packed[i].pixels[size_t(y) * 128], 128);
      padded.push_back(rows);
    }
    for (const auto& rows : padded) pointers.push_back(rows.data());
  }
  KivFp_ExportSet Set(uint32_t compression) const {
    static const uint8_t positions[2] = {2, 7};
    KivFp_ExportSet set{};
    set.structSize = sizeof set;
    set.width = 128;
    set.height = 96;
    set.stride = kStride;
    set.fingerCount = 2;
    set.viewsPerFinger = 2;
    set.fingerPositions = positions;
    set.images = pointers.data();
    set.compression = compression;
    set.rolledImpression = 1;
    return set;
  }
};

TEST(FingerprintRecords, ExportWritesTheFirstLibrarysBytesAndImportReadsThemBack) {
  const FourImages four;
  for (uint32_t compression : {uint32_t{KIVFP_COMPRESSION_RAW}, uint32_t{KIVFP_COMPRESSION_WSQ}}) {
    SCOPED_TRACE(compression);
    ExportRawSample samples[4];
    for (int i = 0; i < 4; ++i) samples[i] = ExportRawSample{0, four.packed[i].pixels.data()};
    ExportRawFinger fingers[2] = {{0, 2, samples}, {0, 7, samples + 2}};
    ExportRawSet first{0, 2, 2, 128, 96, fingers};
    uint8_t* expected = nullptr;
    uint32_t expectedLength = 0;
    ASSERT_EQ(VeltAPI_ExportRawToISOV1(&first, &expected, &expectedLength, 1, uint8_t(compression)),
              kResultOk);

    const KivFp_ExportSet set = four.Set(compression);
    uint8_t* record = nullptr;
    uint32_t length = 0;
    KivFp_Fault fault = NewFault();
    ASSERT_EQ(KivFp_ExportRecord(&set, &record, &length, &fault), KIVFP_OK);
    EXPECT_STREQ(fault.message, "ok");
    ASSERT_EQ(length, expectedLength);
    EXPECT_EQ(std::memcmp(record, expected, length), 0);
    VeltAPI_FreeExportISOData(expected);

    KivFp_Views views{99, nullptr};
    ASSERT_EQ(KivFp_ImportRecord(record, length, &views, &fault), KIVFP_OK);
    KivFp_FreeRecord(record);
    ASSERT_EQ(views.count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
      const KivFp_View& v = views.views[i];
      EXPECT_EQ(v.fingerPosition, i < 2 ? 2u : 7u);
      EXPECT_EQ(v.viewNumber, i % 2 + 1);
      EXPECT_EQ(v.impressionType, 1u);
      EXPECT_GE(v.quality, 1u);
      EXPECT_EQ(v.width, 128u);
      EXPECT_EQ(v.height, 96u);
      if (compression == KIVFP_COMPRESSION_RAW) {
        EXPECT_EQ(v.length, 128u * 96u);
        EXPECT_EQ(std::memcmp(v.pixels, four.packed[i].pixels.data(), 128 * 96), 0);
      }
    }
    KivFp_FreeViews(&views);
    EXPECT_EQ(views.count, 0u);
    EXPECT_EQ(views.views, nullptr);
  }
}

// The data offset of each view of a record (its general header 32 bytes, each view header 14).
std::vector<size_t> ViewDataOffsets(const uint8_t* record, uint32_t length) {
  std::vector<size_t> offsets;
  for (size_t at = 32; at + 14 <= length;) {
    const size_t viewLength = (size_t(record[at]) << 24) | (size_t(record[at + 1]) << 16) |
                              (size_t(record[at + 2]) << 8) | record[at + 3];
    offsets.push_back(at + 14);
    at += viewLength;
  }
  return offsets;
}

TEST(FingerprintRecords, AFailedImportNamesTheViewAndTheCause) {
  const FourImages four;
  KivFp_ExportSet set = four.Set(KIVFP_COMPRESSION_WSQ);
  set.fingerCount = 1;
  set.viewsPerFinger = 3;
  uint8_t* made = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(KivFp_ExportRecord(&set, &made, &length, nullptr), KIVFP_OK);
  const std::vector<uint8_t> good(made, made + length);
  KivFp_FreeRecord(made);
  const std::vector<size_t> data = ViewDataOffsets(good.data(), length);
  ASSERT_EQ(data.size(), 3u);

  struct Case {
    const char* what;
    size_t at;  // a byte to change
    uint8_t value;
    uint32_t cut;  // bytes cut off the end
    int32_t status;
    uint32_t index, count;
    const char* message;
  } cases[] = {
      {"second view without its end marker", data[2] - 14 - 1, 0x00, 0, KIVFP_WSQ_NO_END_MARKER, 2,
       3, "view 2 of 3: WSQ stream has no end marker"},
      {"second view without its start marker", data[1] + 1, 0x00, 0, KIVFP_WSQ_NO_START_MARKER, 2,
       3, "view 2 of 3: WSQ stream has no start marker"},
      {"third view's header cut", 0, 0, uint32_t(length - data[2] + 10),
       KIVFP_RECORD_VIEW_HEADER_CUT, 3, 3, "view 3 of 3: view header cut off by the record's end"},
      {"shorter than the general header", 0, 0, length - 20, KIVFP_RECORD_TOO_SHORT, 0, 0,
       "record shorter than its general header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.cut == 0 ? c.value : bytes[c.at];
    bytes.resize(bytes.size() - c.cut);
    KivFp_Views views{77, nullptr};
    KivFp_Fault fault = NewFault();
    EXPECT_EQ(KivFp_ImportRecord(bytes.data(), bytes.size(), &views, &fault), c.status);
    EXPECT_EQ(fault.status, c.status);
    EXPECT_EQ(fault.index, c.index);
    EXPECT_EQ(fault.count, c.count);
    EXPECT_STREQ(fault.message, c.message);
    EXPECT_EQ(views.count, 0u);
    EXPECT_EQ(views.views, nullptr);
    // The first library refuses the same record with its one failure result.
    ImportRawSet set5{};
    EXPECT_EQ(VeltAPI_ImportISOToRaw(bytes.data(), uint32_t(bytes.size()), &set5), kResultFailed);
  }
}

TEST(FingerprintRecords, AFailedExportNamesTheImageAndTheCause) {
  const FourImages four;
  std::vector<const uint8_t*> withNull = four.pointers;
  withNull[2] = nullptr;
  struct Case {
    const char* what;
    void (*change)(KivFp_ExportSet*);
    bool nullThird;
    int32_t status;
    uint32_t index;
    const char* message;
  } cases[] = {
      {"third image null", [](KivFp_ExportSet*) {}, true, KIVFP_BAD_ARGUMENT, 3,
       "image 3 of 4: bad argument"},
      {"compression 2", [](KivFp_ExportSet* s) { s->compression = 2; }, false, KIVFP_BAD_ARGUMENT,
       0, "bad argument"},
      {"compression 257", [](KivFp_ExportSet* s) { s->compression = 257; }, false,
       KIVFP_BAD_ARGUMENT, 0, "bad argument"},
      {"16 wide, WSQ", [](KivFp_ExportSet* s) { s->width = 16; }, false, KIVFP_WSQ_IMAGE_TOO_SMALL,
       1, "image 1 of 4: image side below 17 pixels, too small for WSQ"},
      {"20 x 20, WSQ", [](KivFp_ExportSet* s) { s->width = s->height = 20; }, false,
       KIVFP_WSQ_STREAM_TOO_LONG, 1,
       "image 1 of 4: image too small for WSQ: its stream would be longer than the image"},
      {"7 high", [](KivFp_ExportSet* s) { s->height = 7; }, false, KIVFP_IMAGE_TOO_SMALL, 0,
       "image smaller than the estimator rates"},
      {"65536 wide", [](KivFp_ExportSet* s) { s->width = 65536; }, false, KIVFP_UNSUPPORTED_SIZE, 0,
       "unsupported image size"},
      {"16 x 16 views", [](KivFp_ExportSet* s) { s->fingerCount = s->viewsPerFinger = 16; }, false,
       KIVFP_RECORD_TOO_MANY_VIEWS, 0, "record of too many views"},
      {"stride below width", [](KivFp_ExportSet* s) { s->stride = 100; }, false, KIVFP_BAD_ARGUMENT,
       0, "bad argument"},
      {"older, smaller set", [](KivFp_ExportSet* s) { s->structSize -= 4; }, false,
       KIVFP_BAD_ARGUMENT, 0, "bad argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KivFp_ExportSet set = four.Set(KIVFP_COMPRESSION_WSQ);
    if (c.nullThird) set.images = withNull.data();
    c.change(&set);
    uint8_t* record = reinterpret_cast<uint8_t*>(&set);
    uint32_t length = 12345;
    KivFp_Fault fault = NewFault();
    EXPECT_EQ(KivFp_ExportRecord(&set, &record, &length, &fault), c.status);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(length, 12345u);
    EXPECT_EQ(fault.index, c.index);
    EXPECT_STREQ(fault.message, c.message);
  }
}

}  // namespace
