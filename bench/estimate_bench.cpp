// One quality estimate, single-threaded, on corpus prints of the usual sizes (388 x 374, the
// 500 x 500 class, the 1600 x 976 slap, the largest available) and on the synthetic sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "bench_images.h"
#include "generate_sample.h"
#include "quality/estimate_image_quality.h"

namespace kivbench {

Grey Sample() {
  const kivsample::SampleImage image =
      kivsample::GenerateSample(kivsample::kSampleWidth, kivsample::kSampleHeight, 1);
  Grey g;
  g.width = image.width;
  g.height = image.height;
  g.pixels = image.pixels;
  return g;
}

namespace {

void RunEstimate(benchmark::State& state, const Grey& image) {
  int quality = 0;
  kiv::QualityDetails details{};
  for (auto _ : state) {
    kiv::EstimateImageQuality(image.width, image.height, image.pixels.data(), &quality, &details);
    benchmark::DoNotOptimize(quality);
  }
  state.counters["quality"] = quality;
  state.counters["pixels"] = double(image.width) * image.height;
}

void EstimateCorpus(benchmark::State& state, const char* name) {
  Grey image;
  if (!LoadCorpus(name, &image)) {
    state.SkipWithError("no corpus");
    return;
  }
  RunEstimate(state, image);
}

void BM_EstimateSample(benchmark::State& state) {
  static const Grey image = Sample();
  RunEstimate(state, image);
}

BENCHMARK_CAPTURE(EstimateCorpus, print_388x374, "sourceafis-probe")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EstimateCorpus, card_512x512, "nbis-valid1.1-t4-01.nbis-decoded")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EstimateCorpus, finger_784x1133, "nbis-valid1.14-t4-01.nbis-decoded")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EstimateCorpus, slap_1600x976, "nbis-valid1.11-t14-04.nbis-decoded")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimateSample)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivbench

// Where the time of one estimate goes: the time between two results shown to the observer is
// charged to the later result ("t_fine_direction" holds the direction estimate, the results a
// stage shows after its first cost next to nothing); the driver's own measurements and the score
// after the last result are "t_score".
namespace kivbench {
namespace {

struct StageClock {
  std::chrono::steady_clock::time_point last;
  std::map<std::string, double> seconds;
  void Mark(const std::string& step) {
    const auto now = std::chrono::steady_clock::now();
    seconds[step] += std::chrono::duration<double>(now - last).count();
    last = std::chrono::steady_clock::now();
  }
};

void MarkBytes(void* c, const char* name, const uint8_t*, int, int) {
  static_cast<StageClock*>(c)->Mark(std::string("t_") + name);
}
void MarkInts(void* c, const char* name, const int32_t*, int) {
  static_cast<StageClock*>(c)->Mark(std::string("t_") + name);
}
void MarkEnd(void* c, const kiv::QualityMeasurements&) {
  static_cast<StageClock*>(c)->Mark("t_score");
}

void EstimateStages(benchmark::State& state, const char* name) {
  Grey image;
  if (!LoadCorpus(name, &image)) return state.SkipWithError("no corpus");
  StageClock clock;
  kiv::EstimateObserver observer;
  observer.context = &clock;
  observer.bytes = MarkBytes;
  observer.ints = MarkInts;
  observer.measurements = MarkEnd;
  int quality = 0;
  kiv::QualityDetails details{};
  for (auto _ : state) {
    clock.last = std::chrono::steady_clock::now();
    kiv::EstimateImageQuality(image.width, image.height, image.pixels.data(), &quality, &details,
                              &observer);
  }
  for (const auto& s : clock.seconds)
    state.counters[s.first] = benchmark::Counter(s.second * 1000 / double(state.iterations()));
}

BENCHMARK_CAPTURE(EstimateStages, print_388x374, "sourceafis-probe")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EstimateStages, card_512x512, "nbis-valid1.1-t4-01.nbis-decoded")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EstimateStages, finger_784x1133, "nbis-valid1.14-t4-01.nbis-decoded")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EstimateStages, slap_1600x976, "nbis-valid1.11-t14-04.nbis-decoded")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivbench
