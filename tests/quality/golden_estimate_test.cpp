// End to end: every corpus image gives the recorded score, sub-scores, driver measurements and
// the recorded hash of every intermediate result, seen through the pipeline's observer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quality/estimate_image_quality.h"
#include "quality/score_quality.h"
#include "support/allocation.h"
#include "testkit/golden_quality.h"
#include "testkit/test_data.h"

namespace kiv {
namespace {

// What the observer saw: a hash and size per result, in pipeline order, the int lists and the
// measurements.
struct Seen {
  std::vector<std::string> order;
  std::map<std::string, uint64_t> hash;
  std::map<std::string, size_t> bytes;
  std::map<std::string, std::vector<int32_t>> ints;
  QualityMeasurements measurements;
};

void SeeBytes(void* context, const char* name, const uint8_t* data, int width, int height) {
  Seen* seen = static_cast<Seen*>(context);
  const size_t n = size_t(width) * size_t(height);
  seen->order.push_back(name);
  seen->hash[name] = kivtest::Fnv1a64(data, n);
  seen->bytes[name] = n;
}

void SeeInts(void* context, const char* name, const int32_t* values, int count) {
  Seen* seen = static_cast<Seen*>(context);
  seen->ints[name].assign(values, values + count);
  // Int lists are hashed as little-endian int32, as the golden files do.
  std::vector<uint8_t> le;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) le.push_back(uint8_t(uint32_t(values[i]) >> (8 * k)));
  seen->order.push_back(name);
  seen->hash[name] = kivtest::Fnv1a64(le.data(), le.size());
  seen->bytes[name] = le.size();
}

void SeeMeasurements(void* context, const QualityMeasurements& m) {
  static_cast<Seen*>(context)->measurements = m;
}

EstimateObserver ObserverFor(Seen* seen) {
  EstimateObserver o;
  o.context = seen;
  o.bytes = SeeBytes;
  o.ints = SeeInts;
  o.measurements = SeeMeasurements;
  return o;
}

class GoldenEstimate : public testing::TestWithParam<std::string> {};

TEST_P(GoldenEstimate, ReproducesEveryRecordedValue) {
  const std::string name = GetParam();
  if (name.empty()) GTEST_SKIP() << "no corpus or golden values";
  kivtest::GreyImage image;
  kivtest::GoldenFile g;
  ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + name + ".pgm", &image));
  ASSERT_TRUE(kivtest::ReadGoldenFile(name, &g));

  Seen seen;
  const EstimateObserver observer = ObserverFor(&seen);
  int quality = -100;
  QualityDetails d{};
  ASSERT_EQ(
      EstimateImageQuality(image.width, image.height, image.pixels.data(), &quality, &d, &observer),
      kOk);

  // Intermediate results, in pipeline order; the first difference is the one to look at.
  std::string firstDifference;
  for (const auto& entry : g.results) {
    const kivtest::GoldenResult& r = entry.second;
    ASSERT_TRUE(seen.hash.count(r.name)) << "the pipeline does not show " << r.name;
    EXPECT_EQ(seen.bytes[r.name], r.bytes) << r.name;
  }
  for (const std::string& result : seen.order) {
    auto it = g.results.find(result);
    if (it == g.results.end()) continue;
    if (seen.hash[result] != it->second.hash) {
      if (firstDifference.empty()) firstDifference = result;
      ADD_FAILURE() << name << ": " << result << " differs";
    }
  }
  EXPECT_EQ(firstDifference, "") << "first differing result of " << name;

  // Values the stages hand back to the driver.
  auto expectList = [&](const char* key, const char* seenKey) {
    std::vector<long long> want = g.Ints(key);
    std::vector<long long> got(seen.ints[seenKey].begin(), seen.ints[seenKey].end());
    EXPECT_EQ(got, want) << key;
  };
  expectList("singular_record", "singular_record");
  expectList("minutiae_x", "minutiae_x");
  expectList("minutiae_y", "minutiae_y");
  EXPECT_EQ(seen.ints["minutiae_count"], std::vector<int32_t>{int32_t(g.Int("minutiae_count"))});
  EXPECT_EQ(seen.ints["minutiae_score"], std::vector<int32_t>{int32_t(g.Int("minutiae_score"))});

  // The driver's own measurements.
  kivtest::ExpectSameMeasurements(seen.measurements, kivtest::GoldenMeasurements(g));

  // The score and the eight fields.
  int wantQuality = 0;
  const QualityDetails want = kivtest::GoldenDetails(g, &wantQuality);
  EXPECT_EQ(quality, wantQuality);
  kivtest::ExpectSameDetails(d, want);
}

std::vector<std::string> ImagesWithGoldenValues() {
  std::vector<std::string> names;
  for (const std::string& n : kivtest::CorpusImageNames()) {
    kivtest::GoldenFile g;
    if (kivtest::ReadGoldenFile(n, &g)) names.push_back(n);
  }
  // Keeps the suite instantiated when the shared data is absent.
  if (names.empty()) names.push_back("");
  return names;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string s = info.param.empty() ? "none" : info.param;
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenEstimate, testing::ValuesIn(ImagesWithGoldenValues()),
                         TestName);

// Two threads estimating at once get what one thread gets.
TEST(EstimateConcurrency, TwoThreadsGetTheSameResultsAsOne) {
  std::vector<std::string> names = kivtest::CorpusImageNames();
  if (names.size() < 2) GTEST_SKIP() << "no corpus";
  kivtest::GreyImage a, b;
  ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + names[0] + ".pgm", &a));
  ASSERT_TRUE(kivtest::ReadPgm(kivtest::CorpusDir() + "/" + names[1] + ".pgm", &b));
  auto run = [](const kivtest::GreyImage& image, Seen* seen, int* q, QualityDetails* d) {
    const EstimateObserver o = ObserverFor(seen);
    EstimateImageQuality(image.width, image.height, image.pixels.data(), q, d, &o);
  };
  Seen aloneA, aloneB, togetherA, togetherB;
  int qa = 0, qb = 0, ta = 0, tb = 0;
  QualityDetails da{}, db{}, dta{}, dtb{};
  run(a, &aloneA, &qa, &da);
  run(b, &aloneB, &qb, &db);
  for (int round = 0; round < 2; ++round) {
    std::thread first([&] { run(a, &togetherA, &ta, &dta); });
    std::thread second([&] { run(b, &togetherB, &tb, &dtb); });
    first.join();
    second.join();
    EXPECT_EQ(ta, qa);
    EXPECT_EQ(tb, qb);
    EXPECT_EQ(std::memcmp(&da, &dta, sizeof da), 0);
    EXPECT_EQ(std::memcmp(&db, &dtb, sizeof db), 0);
    EXPECT_EQ(togetherA.hash, aloneA.hash);
    EXPECT_EQ(togetherB.hash, aloneB.hash);
  }
}

}  // namespace
}  // namespace kiv
