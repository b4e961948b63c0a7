// The two export functions: record layout, view numbering, WSQ views, the score rule, refused
// sets, round trips through the import, every allocation failing in turn, and concurrent exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KivExportRawToISO.h"
#include "api/export_raw_to_iso.h"
#include "quality/estimate_image_quality.h"
#include "support/allocation.h"
#include "testkit/allocation_failures.h"
#include "support/byte_order.h"
#include "testkit/byte_fields.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

using kivtest::GreyImage;

// A marker address that is never dereferenced. Tests preset the record output with it, so an
// export that leaves the output alone can be told from one that writes a null pointer.
uint8_t* const kUntouched = reinterpret_cast<uint8_t*>(uintptr_t{0x5A5A});

// False when the corpus directory is unknown or the file cannot be read, which SetUp turns into a
// skip instead of a failure.
bool LoadCorpusImage(const std::string& name, GreyImage* image) {
  const std::string dir = kivtest::CorpusDir();
  return !dir.empty() && kivtest::ReadPgm(dir + "/" + name + ".pgm", image);
}

// Copies the rectangle row by row and checks no bounds: x0 + w and y0 + h must stay within the
// source. Crop(card, 124, 138, 388, 374), for example, needs a card of at least 512 x 512.
GreyImage Crop(const GreyImage& in, int x0, int y0, int w, int h) {
  GreyImage out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.pixels[size_t(y) * w], &in.pixels[size_t(y + y0) * in.width + x0], size_t(w));
  return out;
}

// Rates the image directly, apart from any export, to give the value expected in the view's
// quality byte. A failing estimate is recorded without ending the test, so callers still get a
// number.
int Score(const GreyImage& image) {
  int q = 0;
  QualityDetails d{};
  EXPECT_EQ(EstimateImageQuality(image.width, image.height, image.pixels.data(), &q, &d), kOk);
  return q;
}

// A set of fingers x samples pointing at images; the images must outlive it.
struct Set {
  // Each finger points into its inner vector here, and set.fingers points into the fingers vector.
  // A copied Set would still point into the source's vectors, so pass it by address and keep it
  // alive during the call.
  std::vector<std::vector<ExportRawSample>> samples;
  std::vector<ExportRawFinger> fingers;
  ExportRawSet set{};
  Set(const std::vector<const GreyImage*>& images, int fingerCount,
      std::vector<uint8_t> positions) {
    // The division drops any remainder, so the image count should be a multiple of fingerCount,
    // which must not be zero. Six images and two fingers give three views each.
    const int views = int(images.size()) / fingerCount;
    samples.resize(size_t(fingerCount));
    fingers.resize(size_t(fingerCount));
    for (int f = 0; f < fingerCount; ++f) {
      for (int v = 0; v < views; ++v) {
        ExportRawSample s{};
        // Images are taken finger by finger: with three views per finger, finger 1 starts at image
        // 3.
        s.pixels = images[size_t(f * views + v)]->pixels.data();
        samples[size_t(f)].push_back(s);
      }
      fingers[size_t(f)].fingerPosition = positions[size_t(f)];
      // Taken only after the inner loop, because push_back may move the samples while the vector
      // grows.
      fingers[size_t(f)].samples = samples[size_t(f)].data();
    }
    set.fingerCount = uint8_t(fingerCount);
    set.samplesPerFinger = uint8_t(views);
    // The set carries one size for all its images, so every image passed in must have the size of
    // the first.
    set.width = images[0]->width;
    set.height = images[0]->height;
    set.fingers = fingers.data();
  }
};

// The export of a set through VeltAPI_ExportRawToISOV1, the record released when this goes out
// of scope, and the record's views walked by their length fields from the general header on.
// The walk must end exactly at the record's end, and the stored record length must be its length.
struct ExportedRecord {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  int32_t result;
  std::vector<const uint8_t*> views;
  ExportedRecord(const Set& s, uint32_t impression, uint32_t compression)
      : result(VeltAPI_ExportRawToISOV1(&s.set, &data, &length, impression, compression)) {
    if (result != kResultOk) return;
    EXPECT_EQ(ReadBigEndian48(data + 8), length);
    size_t offset = 32;
    while (offset + 14 <= length && ReadBigEndian32(data + offset) >= 14) {
      views.push_back(data + offset);
      offset += ReadBigEndian32(data + offset);
    }
    EXPECT_EQ(offset, length) << "the views do not tile the record";
  }
  ~ExportedRecord() { VeltAPI_FreeExportISOData(data); }
  ExportedRecord(const ExportedRecord&) = delete;
  ExportedRecord& operator=(const ExportedRecord&) = delete;
};

// The images are loaded anew for each test, and a skip in SetUp keeps the test body from running.
class ExportTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!LoadCorpusImage("sourceafis-probe", &probe) ||
        !LoadCorpusImage("sourceafis-matching", &matching) ||
        !LoadCorpusImage("sourceafis-nonmatching", &nonmatching) ||
        !LoadCorpusImage("kjanko-101_2", &kjanko) ||
        !LoadCorpusImage("nbis-valid1.1-t4-01.nbis-decoded", &card)) {
      GTEST_SKIP() << "no corpus";
    }
  }
  GreyImage probe, matching, nonmatching, kjanko, card;
};

TEST_F(ExportTest, SingleRawImageOf400By500HasTheRecordLayout) {
  const GreyImage image = Crop(card, 50, 6, 400, 500);
  const int score = Score(image);
  ASSERT_GE(score, 1);
  uint8_t* record = kUntouched;
  uint32_t length = 0;
  ASSERT_EQ(VeltAPI_ExportRawToISOV2(7, 400, 500, image.pixels.data(), &record, &length, 0, 0),
            kResultOk);
  ASSERT_EQ(length, 32u + 14u + 200000u);
  const uint8_t header[32] = {'F',  'I',  'R',  0,    '0',  '1',  '0', 0, 0, 0,    0,
                              0x03, 0x0D, 0x6E, 0,    0,    0,    30,  1, 1, 0x01, 0xF4,
                              0x01, 0xF4, 0x01, 0xF4, 0x01, 0xF4, 8,   0, 0, 0};
  EXPECT_EQ(std::memcmp(record, header, 32), 0);
  EXPECT_EQ(ReadBigEndian48(record + 8), length);
  const uint8_t* view = record + 32;
  EXPECT_EQ(ReadBigEndian32(view), 200014u);
  EXPECT_EQ(view[4], 7);
  EXPECT_EQ(view[5], 1);
  EXPECT_EQ(view[6], 1);
  EXPECT_EQ(view[7], score);
  EXPECT_EQ(view[8], 0);
  EXPECT_EQ(ReadBigEndian16(view + 9), 400);
  EXPECT_EQ(ReadBigEndian16(view + 11), 500);
  EXPECT_EQ(view[13], 0);
  EXPECT_EQ(std::memcmp(view + 14, image.pixels.data(), 200000), 0);
  VeltAPI_FreeExportISOData(record);
}

TEST_F(ExportTest, TwoFingersOfThreeViewsAreNumberedPerFinger) {
  const GreyImage t1 = Crop(card, 0, 0, 388, 374), t2 = Crop(card, 124, 138, 388, 374);
  const std::vector<const GreyImage*> images = {&probe, &matching, &nonmatching, &kjanko, &t1, &t2};
  Set s(images, 2, {3, 8});
  const ExportedRecord r(s, 0x100, 0);
  ASSERT_EQ(r.result, kResultOk);
  EXPECT_EQ(r.data[18], 2);
  ASSERT_EQ(r.views.size(), 6u);
  const int viewNumbers[] = {1, 2, 3, 1, 2, 3};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* view = r.views[size_t(i)];
    EXPECT_EQ(view[4], i < 3 ? 3 : 8);
    EXPECT_EQ(view[5], 3);
    EXPECT_EQ(view[6], viewNumbers[i]);
    EXPECT_EQ(view[7], Score(*images[size_t(i)]));
    EXPECT_EQ(view[8], 1) << "rolledImpression 0x100 is non-zero";
    EXPECT_EQ(std::memcmp(view + 14, images[size_t(i)]->pixels.data(), 388 * 374), 0);
  }

  // Back through the import: the same images in the same order.
  ImportRawSet imported{};
  ASSERT_EQ(VeltAPI_ImportISOToRaw(r.data, r.length, &imported), kResultOk);
  ASSERT_EQ(imported.count, 6);
  for (int i = 0; i < 6; ++i) {
    const ImportRawImage& view = imported.images[i];
    EXPECT_EQ(view.fingerPosition, i < 3 ? 3 : 8);
    EXPECT_EQ(view.width, 388);
    EXPECT_EQ(view.height, 374);
    EXPECT_EQ(view.length, 388u * 374u);
    EXPECT_EQ(std::memcmp(view.pixels, images[size_t(i)]->pixels.data(), 388 * 374), 0) << i;
  }
  VeltAPI_FreeImportRawSet(&imported);
}

TEST_F(ExportTest, WsqViewsHoldOneStreamEachAndTheRawImagesScore) {
  const std::vector<const GreyImage*> images = {&probe, &matching, &kjanko};
  Set s(images, 1, {2});
  const ExportedRecord r(s, 0, 1);
  ASSERT_EQ(r.result, kResultOk);
  EXPECT_EQ(r.data[29], 2);
  ASSERT_EQ(r.views.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const uint8_t* view = r.views[i];
    const uint32_t dataLength = ReadBigEndian32(view) - 14;
    const uint8_t* data = view + 14;
    EXPECT_LT(dataLength, 388u * 374u);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xA0);
    EXPECT_EQ(data[dataLength - 2], 0xFF);
    EXPECT_EQ(data[dataLength - 1], 0xA1);
    EXPECT_EQ(view[7], Score(*images[i]));
  }

  ImportRawSet imported{};
  ASSERT_EQ(VeltAPI_ImportISOToRaw(r.data, r.length, &imported), kResultOk);
  ASSERT_EQ(imported.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(imported.images[i].width, 388);
    EXPECT_EQ(imported.images[i].height, 374);
    EXPECT_EQ(imported.images[i].length, ReadBigEndian32(r.views[size_t(i)]) - 14);
  }
  VeltAPI_FreeImportRawSet(&imported);
}

// A substitute estimator that gives chosen scores in turn and counts its calls.
struct FixedScores {
  // Handed out in call order, starting over after the last one; the list must not be empty because
  // its size is the divisor.
  std::vector<int> scores;
  int calls = 0;
  // Static so that it fits a plain function pointer; the object it works on arrives through
  // context.
  static Status Estimate(void* context, int, int, const uint8_t*, int* quality,
                         QualityDetails* details) {
    auto* self = static_cast<FixedScores*>(context);
    *details = QualityDetails{};
    *quality = self->scores[size_t(self->calls++) % self->scores.size()];
    return kOk;
  }
  // The estimator keeps a bare pointer to this object, which must outlive every export that uses
  // it.
  ExportEstimator AsEstimator() {
    ExportEstimator e;
    e.estimate = Estimate;
    e.context = this;
    return e;
  }
};

TEST_F(ExportTest, OneImageScoredZeroOrBelowFailsTheWholeSet) {
  const std::vector<const GreyImage*> images = {&probe, &matching, &nonmatching, &kjanko};
  struct Case {
    std::vector<int> scores;
    int32_t expect;
    // Estimator calls expected before the export returns: a 0 in third place stops it after 3, a
    // -4 in second place after 2. The score 101 stands last, so all four images are rated before
    // the set fails.
    int calls;
  } cases[] = {
      {{50, 60, 0, 70}, kResultFailed, 3},  // the rest of the set is never rated
      {{50, -4, 70, 80}, kResultFailed, 2},
      {{1, 100, 99, 1}, kResultOk, 4},  // 1 and 100 are acceptable qualities
      {{50, 60, 70, 101}, kResultFailed, 4},
  };
  for (const Case& c : cases) {
    Set s(images, 2, {1, 2});
    // Made afresh for each case so that both the call count and the position in the scores start
    // at zero.
    FixedScores fixed{c.scores};
    const long live = LiveAllocations();
    uint8_t* record = kUntouched;
    uint32_t length = 12345;
    EXPECT_EQ(ExportRawSetToRecord(&s.set, &record, &length, 0, 0, fixed.AsEstimator()), c.expect);
    EXPECT_EQ(fixed.calls, c.calls);
    if (c.expect == kResultOk) {
      EXPECT_EQ(record[32 + 7], c.scores[0]);
      VeltAPI_FreeExportISOData(record);
    } else {
      EXPECT_EQ(record, kUntouched);
      EXPECT_EQ(length, 12345u);
    }
    // Holds on both paths: a failed export has released its working memory, and a successful one
    // is balanced by the free above.
    EXPECT_EQ(LiveAllocations(), live);
  }
  // V2 takes the same rule.
  FixedScores zero{{0}};
  // The length pointer in this call is null, which is allowed, so the zero score is what causes
  // the failure.
  uint8_t* record = kUntouched;
  EXPECT_EQ(ExportRawImageToRecord(1, 388, 374, probe.pixels.data(), &record, nullptr, 0, 0,
                                   zero.AsEstimator()),
            kResultFailed);
  EXPECT_EQ(record, kUntouched);
}

// A refused export names its cause and, when one image is the cause, which image it is.
TEST_F(ExportTest, ARefusalNamesItsStatusAndTheImageAtFault) {
  const std::vector<const GreyImage*> images = {&probe, &matching, &nonmatching, &kjanko};
  struct Case {
    const char* what;
    std::vector<int> scores;
    uint8_t compression;
    int32_t width;  // 0: the images' own
    Status expect;
    uint32_t image;
  } cases[] = {
      {"third image scored 0", {50, 60, 0, 70}, 0, 0, kImageScoreOutOfRange, 3},
      {"last image scored 101", {50, 60, 70, 101}, 0, 0, kImageScoreOutOfRange, 4},
      {"compression 2", {50}, 2, 0, kBadArgument, 0},
      {"below the estimator's width", {50}, 0, kMinimumEstimateWidth - 1, kImageTooSmall, 0},
      {"width 0", {50}, 0, -1, kUnsupportedSize, 0},
      {"every image stored", {50}, 1, 0, kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set s(images, 2, {1, 2});
    if (c.width != 0) s.set.width = c.width < 0 ? 0 : c.width;
    FixedScores fixed{c.scores};
    uint8_t* record = nullptr;
    ExportFault fault{99, 99};
    EXPECT_EQ(ExportSet(&s.set, &record, nullptr, 0, c.compression, fixed.AsEstimator(), &fault),
              c.expect);
    EXPECT_EQ(fault.image, c.image);
    EXPECT_EQ(fault.images, 4u);
    VeltAPI_FreeExportISOData(record);
  }
}

TEST_F(ExportTest, NullArgumentsAndRefusedSets) {
  uint8_t* record = kUntouched;
  uint32_t length = 777;
  EXPECT_EQ(VeltAPI_ExportRawToISOV1(nullptr, &record, &length, 0, 0), kResultNullArgument);
  EXPECT_EQ(VeltAPI_ExportRawToISOV2(1, 388, 374, nullptr, &record, &length, 0, 0),
            kResultNullArgument);
  const std::vector<const GreyImage*> one = {&probe};
  Set good(one, 1, {1});
  EXPECT_EQ(VeltAPI_ExportRawToISOV1(&good.set, nullptr, &length, 0, 0), kResultNullArgument);
  EXPECT_EQ(VeltAPI_ExportRawToISOV2(1, 388, 374, probe.pixels.data(), nullptr, &length, 0, 0),
            kResultNullArgument);
  // Checked once for the four calls above: a null argument must be noticed before either output is
  // written.
  EXPECT_EQ(record, kUntouched);
  EXPECT_EQ(length, 777u);

  // A null length is no error.
  ASSERT_EQ(VeltAPI_ExportRawToISOV2(1, 388, 374, probe.pixels.data(), &record, nullptr, 0, 0),
            kResultOk);
  VeltAPI_FreeExportISOData(record);

  // Sets that are refused with 4, leaving the outputs untouched and nothing allocated.
  FixedScores fixed{{50}};
  struct Case {
    const char* what;
    // Damages one aspect of an otherwise valid set. The lambdas capture nothing, as a plain
    // function pointer requires.
    void (*change)(Set*);
    uint8_t compression;
  } cases[] = {
      {"compression 2", [](Set*) {}, 2},
      {"compression 255", [](Set*) {}, 255},
      {"no fingers", [](Set* s) { s->set.fingerCount = 0; }, 0},
      {"no samples", [](Set* s) { s->set.samplesPerFinger = 0; }, 0},
      {"null finger array", [](Set* s) { s->set.fingers = nullptr; }, 0},
      {"null sample array", [](Set* s) { s->fingers[1].samples = nullptr; }, 0},
      {"null pixels", [](Set* s) { s->samples[0][1].pixels = nullptr; }, 0},
      {"256 images",
       [](Set* s) {
         // 16 x 16 is one more than 255 views. The arrays really hold two fingers of two samples,
         // so the counts must be refused before the fingers are walked.
         s->set.fingerCount = 16;
         s->set.samplesPerFinger = 16;
       },
       0},
      {"width 0", [](Set* s) { s->set.width = 0; }, 0},
      {"negative height", [](Set* s) { s->set.height = -374; }, 0},
      {"width 65536",
       [](Set* s) {
         // With height 20 the image is only 1,310,720 bytes, so the width alone, one past the
         // largest 16-bit value, is the reason for refusal.
         s->set.width = 65536;
         s->set.height = 20;
       },
       0},
      {"W x H beyond 32 bits",
       [](Set* s) {
         // One such image is 4,294,836,225 bytes, past a signed 32-bit number, and the four of the
         // set are past an unsigned one. The probe's buffer is far smaller, so no pixels may be
         // copied.
         s->set.width = 65535;
         s->set.height = 65535;
       },
       0},
      {"below the estimator's minimum", [](Set* s) { s->set.width = kMinimumEstimateWidth - 1; },
       0},
  };
  for (const Case& c : cases) {
    // Two fingers of two samples, all pointing at the probe.
    Set s({&probe, &probe, &probe, &probe}, 2, {0, 0});
    // Applied to a set built for this case, so one case's damage does not reach the next.
    c.change(&s);
    const long live = LiveAllocations();
    record = kUntouched;
    length = 777;
    // The substitute estimator always answers 50, so a refusal here cannot come from a bad score.
    EXPECT_EQ(ExportRawSetToRecord(&s.set, &record, &length, 0, c.compression, fixed.AsEstimator()),
              kResultFailed)
        << c.what;
    EXPECT_EQ(record, kUntouched) << c.what;
    EXPECT_EQ(length, 777u) << c.what;
    EXPECT_EQ(LiveAllocations(), live) << c.what;
  }
  record = kUntouched;
  EXPECT_EQ(VeltAPI_ExportRawToISOV2(1, 0, 374, probe.pixels.data(), &record, &length, 0, 0),
            kResultFailed);
  EXPECT_EQ(VeltAPI_ExportRawToISOV2(1, 388, kMinimumEstimateHeight - 1, probe.pixels.data(),
                                     &record, &length, 0, 0),
            kResultFailed);
  EXPECT_EQ(VeltAPI_ExportRawToISOV2(1, 388, 374, probe.pixels.data(), &record, &length, 0, 3),
            kResultFailed);
  EXPECT_EQ(record, kUntouched);
}

// Every allocation of an export fails in turn: the call returns 4 and leaves nothing behind;
// only a failure of the last allocation (the record buffer) reports the length and a null buffer.
// A noisy image: its WSQ stream is long (about 0.09 bytes per pixel).
std::vector<uint8_t> NoisyPixels(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  // The fixed seed gives the same bytes on each run; the stream lengths quoted in the round-trip
  // cases depend on it and on the constants below.
  uint32_t state = 12345;
  for (uint8_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat quickly: its lowest
    // byte has a period of only 256 steps.
    p = uint8_t(state >> 24);
  }
  return pixels;
}

// Every export imports back with 0 at the exported size (raw views with the same bytes). The
// sizes are the edges of the frame headers that hold the bytes FF A1 (white level FF before
// height A1xx, width or height 65441), which a scan for the first FF A1 pair took for the
// stream's end, and streams around 1 MiB, where such a scan once gave up.
TEST(ExportRoundTrip, EveryExportedRecordImportsBack) {
  struct Case {
    int width, height;
    bool noisy;
  };
  const Case cases[] = {
      {17, 41215, false},
      {17, 41216, false},
      {17, 41471, false},
      {17, 41472, false},
      {65440, 17, false},
      {65441, 17, false},
      {17, 65441, false},
      // Noise of these sizes codes to 1,047,861 and 1,050,938 bytes.
      {3536, 3536, true},
      {3540, 3540, true},
  };
  FixedScores fixed{{50}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> pixels =
        c.noisy ? NoisyPixels(c.width, c.height)
                : std::vector<uint8_t>(size_t(c.width) * size_t(c.height), 90);
    for (uint8_t compression : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(testing::Message()
                   << c.width << " x " << c.height << ", compression " << int(compression));
      uint8_t* record = nullptr;
      uint32_t length = 0;
      ASSERT_EQ(ExportRawImageToRecord(3, uint16_t(c.width), uint16_t(c.height), pixels.data(),
                                       &record, &length, 0, compression, fixed.AsEstimator()),
                kResultOk);
      ImportRawSet set{};
      ASSERT_EQ(VeltAPI_ImportISOToRaw(record, length, &set), kResultOk);
      VeltAPI_FreeExportISOData(record);
      ASSERT_EQ(set.count, 1);
      if (c.noisy && compression == 1) {
        EXPECT_GT(set.images[0].length, 1048576u - 1024u);
      }
      EXPECT_EQ(set.images[0].width, c.width);
      EXPECT_EQ(set.images[0].height, c.height);
      if (compression == 0) {
        ASSERT_EQ(set.images[0].length, pixels.size());
        EXPECT_EQ(std::memcmp(set.images[0].pixels, pixels.data(), pixels.size()), 0);
      }
      VeltAPI_FreeImportRawSet(&set);
    }
  }
}

// Sets the import could not take back are refused before any image is rated or any buffer
// taken: 255 raw views of 65535 x 258 do not fit a record length of 32 bits, 255 WSQ views of
// 1100 x 1000 (280.5 Mpixels) are beyond what the import decodes for one record.
TEST(ExportRoundTrip, OversizedSetsAreRefusedBeforeAnyWork) {
  struct Case {
    int width, height;
    int32_t compression;
  };
  const Case cases[] = {{65535, 258, 0}, {1100, 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    std::vector<uint8_t> pixels(1);
    std::vector<ExportRawSample> samples(255);
    for (ExportRawSample& sample : samples) sample.pixels = pixels.data();  // never read
    ExportRawFinger finger{};
    finger.fingerPosition = 1;
    finger.samples = samples.data();
    ExportRawSet set{};
    set.fingerCount = 1;
    set.samplesPerFinger = 255;
    set.width = c.width;
    set.height = c.height;
    set.fingers = &finger;
    FixedScores fixed{{50}};
    uint8_t* record = kUntouched;
    FailAllocationAt(0);
    EXPECT_EQ(ExportRawSetToRecord(&set, &record, nullptr, 0, c.compression, fixed.AsEstimator()),
              kResultFailed);
    EXPECT_EQ(AllocationAttempts(), 0);
    EXPECT_EQ(fixed.calls, 0);
    EXPECT_EQ(record, kUntouched);
  }
}

TEST_F(ExportTest, EveryAllocationFailingInTurnEndsCleanly) {
  const GreyImage small = Crop(probe, 100, 80, 160, 200);
  ASSERT_GE(Score(small), 1);
  const std::vector<const GreyImage*> images = {&small, &small};
  struct Run {
    const char* what;
    bool v1;
    uint8_t compression;
  } runs[] = {{"V1 raw", true, 0}, {"V2 raw", false, 0}, {"V1 WSQ", true, 1}, {"V2 WSQ", false, 1}};
  for (const Run& run : runs) {
    Set s(images, 1, {4});
    auto call = [&](uint8_t** record, uint32_t* length) {
      return run.v1 ? VeltAPI_ExportRawToISOV1(&s.set, record, length, 0, run.compression)
                    : VeltAPI_ExportRawToISOV2(4, 160, 200, small.pixels.data(), record, length, 0,
                                               run.compression);
    };
    FailAllocationAt(0);
    uint8_t* record = nullptr;
    uint32_t expectedLength = 0;
    ASSERT_EQ(call(&record, &expectedLength), kResultOk) << run.what;
    const long total = AllocationAttempts();
    VeltAPI_FreeExportISOData(record);
    ASSERT_GE(total, 3) << run.what;
    // The record's own buffer is the last allocation of a WSQ export and the first of a raw one
    // (its length known before any work).
    const long recordAllocation = run.compression == 0 ? 1 : total;
    kivtest::FailEachAllocation([&](long n, kivtest::FailingAllocation& failure) {
      SCOPED_TRACE(std::string(run.what) + " allocation " + std::to_string(n));
      const long live = LiveAllocations();
      record = kUntouched;
      uint32_t length = 1;
      const auto result = call(&record, &length);
      if (!failure.End()) {  // every allocation granted: the export went through
        VeltAPI_FreeExportISOData(record);
        return;
      }
      EXPECT_EQ(result, kResultFailed);
      EXPECT_EQ(LiveAllocations(), live);
      if (n == recordAllocation) {
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(length, expectedLength);
      } else {
        EXPECT_EQ(record, kUntouched);
        EXPECT_EQ(length, 1u);
      }
    });
  }
}

// Exports from several threads at once give the records one thread gives.
TEST_F(ExportTest, ConcurrentExportsGiveTheSameRecords) {
  const std::vector<const GreyImage*> images = {&probe, &kjanko};
  Set s(images, 1, {6});
  // Copies the record out and frees it, so results can outlive the call. Output variables are
  // local to each call, and only the set is shared, for reading. A failed export gives an empty
  // vector.
  auto exportOnce = [&](uint8_t compression) {
    uint8_t* record = nullptr;
    uint32_t length = 0;
    std::vector<uint8_t> bytes;
    if (VeltAPI_ExportRawToISOV1(&s.set, &record, &length, 0, compression) == kResultOk) {
      bytes.assign(record, record + length);
      VeltAPI_FreeExportISOData(record);
    }
    return bytes;
  };
  for (uint8_t compression : {uint8_t{0}, uint8_t{1}}) {
    const std::vector<uint8_t> alone = exportOnce(compression);
    ASSERT_FALSE(alone.empty());
    // Sized before the threads start and not resized afterwards, so each thread's reference stays
    // valid and no two threads write the same element.
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
      threads.emplace_back([&r, &exportOnce, compression] { r = exportOnce(compression); });
    // All threads must be joined before the results are read, and before the vector is destroyed,
    // since destroying a joinable std::thread ends the program.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, alone) << "compression " << int(compression);
  }
}

}  // namespace
}  // namespace kiv
