// The library's results do not depend on the floating-point state of the calling thread: under
// 24-bit and 53-bit x87 precision, each rounding mode, flush-to-zero with denormals-are-zero,
// unmasked exceptions, and all of them at once, the corpus images get the golden score,
// sub-scores and intermediate results, the same WSQ stream in their records (the bytes every
// platform writes, by their hashes), the same record and the same decoded image, and the same
// rating through the second library's call; and every call
// hands the caller's state back unchanged, flags included.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KivExportRawToISO.h"
#include "KivFingerprint.h"
#include "host_floating_point.h"
#include "quality/estimate_image_quality.h"
#include "testkit/test_data.h"

namespace kivtest {
namespace {

// The WSQ stream of every corpus image at 0.75 bpp (the view data of its one-view record): its
// length and FNV-1a hash. Every platform writes these bytes.
const std::map<std::string, std::pair<size_t, uint64_t>> kCorpusStreams = {
    {"kjanko-101_1", {7161, 0xd39006e177257da4ULL}},
    {"kjanko-101_2", {9043, 0xb39b25e93d73114aULL}},
    {"nbis-type_3_wvu-t3-01", {7878, 0x48057bdbaf263306ULL}},
    {"nbis-type_3_wvu-t3-03", {7342, 0x00c99033950b6350ULL}},
    {"nbis-type_3_wvu-t3-05", {6768, 0xbf816351a87d4442ULL}},
    {"nbis-type_3_wvu-t3-07", {7230, 0x28b9d885baa8335dULL}},
    {"nbis-type_3_wvu-t3-09", {7243, 0x5c39500a4e4be351ULL}},
    {"nbis-type_3_wvu-t3-11", {21117, 0xf55fb5a4464333e9ULL}},
    {"nbis-type_3_wvu-t3-13", {4801, 0xc833a6e184417036ULL}},
    {"nbis-valid1.1-t4-01.nbis-decoded", {15131, 0xe89f23cb539ef478ULL}},
    {"nbis-valid1.11-t14-04.nbis-decoded", {64801, 0x2f416da5459003c6ULL}},
    {"nbis-valid1.14-t4-01.nbis-decoded", {44603, 0x1003ac5aead02a2eULL}},
    {"sourceafis-matching", {9424, 0x1472f28b5ba9d086ULL}},
    {"sourceafis-nonmatching", {9932, 0x8a57f9bb6c882c61ULL}},
    {"sourceafis-probe", {9594, 0xe779dcd04dac889dULL}},
    {"sourceafis-wsq-converted", {34108, 0xeb3cea63902e1ae0ULL}},
    {"sourceafis-wsq-original.nbis-decoded", {34108, 0xeb3cea63902e1ae0ULL}},
};

std::vector<HostFloatingPoint> HostStates() {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
  // x87: precision bits 8-9 (00 24-bit, 10 53-bit), rounding bits 10-11, masks bits 0-5.
  // MXCSR: rounding bits 13-14, flush-to-zero bit 15, denormals-are-zero bit 6, masks bits 7-12.
  // The whole corpus in the states hosts are known to leave, a quarter of it in the others.
  return {
      {"x87_24_bit_precision", 0x007F, 0x1F80, 0, 1},
      {"x87_53_bit_precision", 0x027F, 0x1F80, 0, 4},
      {"upward_rounding", 0x0B7F, 0x5F80, 0, 1},
      {"downward_rounding", 0x077F, 0x3F80, 0, 4},
      {"rounding_toward_zero", 0x0F7F, 0x7F80, 0, 4},
      {"flush_to_zero_and_denormals_are_zero", 0x037F, 0x9FC0, 0, 1},
      {"invalid_zero_divide_overflow_unmasked", 0x0372, 0x1900, 0, 4},
      {"all_at_once", 0x0872, 0xD940, 0, 1},
  };
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
  // FPCR: rounding bits 22-23, flush-to-zero bit 24. (CI runs these under emulation: the whole
  // corpus in the combined state, a quarter of it in the others.)
  return {
      {"upward_rounding", 0, 0x400000, 0, 4},
      {"downward_rounding", 0, 0x800000, 0, 4},
      {"rounding_toward_zero", 0, 0xC00000, 0, 4},
      {"flush_to_zero", 0, 0x1000000, 0, 4},
      {"upward_rounding_and_flush_to_zero", 0, 0x1400000, 0, 1},
  };
#else
  return {
      {"upward_rounding", 0, 0, FE_UPWARD, 1},
      {"downward_rounding", 0, 0, FE_DOWNWARD, 4},
      {"rounding_toward_zero", 0, 0, FE_TOWARDZERO, 4},
  };
#endif
}

// Runs call with the thread in state, then checks that the state and the (cleared) exception
// flags came back unchanged, and restores the test's own state.
template <typename Call>
void UnderState(const HostFloatingPoint& state, const HostFloatingPoint& own, Call&& call) {
  SetHostFloatingPoint(state);
  call();
  const HostFloatingPoint after = ReadHostFloatingPoint();
  const uint32_t flags = HostExceptionFlags();
  SetHostFloatingPoint(own);
  EXPECT_TRUE(SameHostFloatingPoint(after, state))
      << std::hex << "control words changed: " << after.x87Control << " " << after.mxcsr;
  EXPECT_EQ(flags, 0u) << "exception flags raised in the caller's state";
}

struct Estimate {
  int code = -1;
  int quality = -100;
  kiv::QualityDetails details{};
  std::map<std::string, uint64_t> hashes;
};

void SeeBytes(void* context, const char* name, const uint8_t* data, int width, int height) {
  static_cast<Estimate*>(context)->hashes[name] = Fnv1a64(data, size_t(width) * size_t(height));
}

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) {
  return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// A one-view record: the 32-byte general header, the 14-byte view header, the view's data.
constexpr size_t kViewDataOffset = 32 + 14;

uint64_t StreamHash(const std::vector<uint8_t>& record) {
  return Fnv1a64(record.data() + kViewDataOffset, record.size() - kViewDataOffset);
}

std::vector<uint8_t> ExportWsq(const GreyImage& image) {
  uint8_t* record = nullptr;
  uint32_t length = 0;
  if (VeltAPI_ExportRawToISOV2(2, uint16_t(image.width), uint16_t(image.height),
                               image.pixels.data(), &record, &length, 0, 1) != kResultOk)
    return {};
  std::vector<uint8_t> bytes = Bytes(record, length);
  VeltAPI_FreeExportISOData(record);
  return bytes;
}

std::vector<uint8_t> ImportPixels(const std::vector<uint8_t>& record) {
  ImportRawSet set = {0, nullptr};
  if (VeltAPI_ImportISOToRaw(record.data(), uint32_t(record.size()), &set) != kResultOk ||
      set.count != 1)
    return {};
  const ImportRawImage& image = set.images[0];
  std::vector<uint8_t> pixels = Bytes(image.pixels, size_t(image.width) * image.height);
  VeltAPI_FreeImportRawSet(&set);
  return pixels;
}

// The WSQ record and its decoded image in the test's own state, made once per image.
struct OwnStateResults {
  std::vector<uint8_t> record;
  std::vector<uint8_t> decoded;
};
const OwnStateResults& OwnStateResultsFor(const std::string& name, const GreyImage& image) {
  static std::map<std::string, OwnStateResults> made;
  auto it = made.find(name);
  if (it == made.end()) {
    OwnStateResults results;
    results.record = ExportWsq(image);
    results.decoded = ImportPixels(results.record);
    it = made.emplace(name, std::move(results)).first;
  }
  return it->second;
}

class HostState : public testing::TestWithParam<HostFloatingPoint> {};

TEST_P(HostState, CorpusGivesTheGoldenScoresAndTheSameBytes) {
  const HostFloatingPoint state = GetParam();
  const std::vector<std::string> names = CorpusImageNames();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  const HostFloatingPoint ownState = ReadHostFloatingPoint();
  for (size_t i = 0; i < names.size(); i += size_t(state.imageStep)) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    GreyImage image;
    GoldenFile golden;
    ASSERT_TRUE(ReadPgm(CorpusDir() + "/" + name + ".pgm", &image));
    ASSERT_TRUE(ReadGoldenFile(name, &golden));

    Estimate e;
    kiv::EstimateObserver observer;
    observer.context = &e;
    observer.bytes = SeeBytes;
    UnderState(state, ownState, [&] {
      e.code = kiv::EstimateImageQuality(image.width, image.height, image.pixels.data(), &e.quality,
                                         &e.details, &observer);
    });
    ASSERT_EQ(e.code, kiv::kOk);
    EXPECT_EQ(e.quality, golden.Int("quality"));
    const int32_t fields[8] = {e.details.contrastScore,    e.details.clarityScore,
                               e.details.blockScore,       e.details.darkPixelPercent,
                               e.details.consistencyScore, e.details.balanceScore,
                               e.details.areaScore,        e.details.minutiaeScore};
    const char* keys[8] = {"contrastScore",    "clarityScore", "blockScore", "darkPixelPercent",
                           "consistencyScore", "balanceScore", "areaScore",  "minutiaeScore"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fields[i], golden.Int(keys[i])) << keys[i];
    // The second library's rating, in the same state: the same score and sub-scores.
    KivFp_Rating rating{};
    rating.structSize = sizeof rating;
    int32_t ratingStatus = -1;
    UnderState(state, ownState, [&] {
      ratingStatus = KivFp_RateImage(image.pixels.data(), uint32_t(image.width),
                                     uint32_t(image.height), 0, &rating, nullptr);
    });
    ASSERT_EQ(ratingStatus, KIVFP_OK);
    const int32_t rated[8] = {rating.contrastScore,    rating.clarityScore,     rating.blockScore,
                              rating.darkPixelPercent, rating.consistencyScore, rating.balanceScore,
                              rating.areaScore,        rating.minutiaeScore};
    EXPECT_EQ(rating.score, e.quality);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rated[i], fields[i]) << keys[i];
    for (const auto& result : golden.results) {
      auto seen = e.hashes.find(result.first);
      if (seen == e.hashes.end()) continue;  // an int list, hashed by the golden test
      EXPECT_EQ(seen->second, result.second.hash) << result.first;
    }

    // The record: its stream as on every platform, all of it as in the test's own state; then
    // its decoded image.
    const OwnStateResults& own = OwnStateResultsFor(name, image);
    ASSERT_GT(own.record.size(), kViewDataOffset);
    ASSERT_EQ(own.decoded.size(), image.pixels.size());
    std::vector<uint8_t> record, decoded;
    UnderState(state, ownState, [&] { record = ExportWsq(image); });
    ASSERT_GT(record.size(), kViewDataOffset);
    auto expected = kCorpusStreams.find(name);
    ASSERT_NE(expected, kCorpusStreams.end()) << "no stream hash for " << name;
    EXPECT_EQ(record.size() - kViewDataOffset, expected->second.first);
    EXPECT_EQ(StreamHash(record), expected->second.second);
    EXPECT_TRUE(record == own.record);
    UnderState(state, ownState, [&] { decoded = ImportPixels(own.record); });
    EXPECT_TRUE(decoded == own.decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(States, HostState, testing::ValuesIn(HostStates()),
                         [](const testing::TestParamInfo<HostFloatingPoint>& info) {
                           return std::string(info.param.name);
                         });

// Prints the stream table above from the current build (run with --gtest_also_run_disabled_tests
// after a deliberate change of the encoder's output).
TEST(HostStateTable, DISABLED_PrintCorpusStreams) {
  for (const std::string& name : CorpusImageNames()) {
    GreyImage image;
    ASSERT_TRUE(ReadPgm(CorpusDir() + "/" + name + ".pgm", &image));
    const std::vector<uint8_t> record = ExportWsq(image);
    ASSERT_GT(record.size(), kViewDataOffset);
    std::printf("    {\"%s\", {%zu, 0x%016llxULL}},\n", name.c_str(),
                record.size() - kViewDataOffset,
                static_cast<unsigned long long>(StreamHash(record)));
  }
}

}  // namespace
}  // namespace kivtest
