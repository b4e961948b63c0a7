// Timing of the thinning, skeleton repair, minutiae extraction and layout score stages on the
// golden inputs of a 388 x 374 image (sourceafis-probe), and on the inputs of the 1600 x 976 slap
// as the estimator hands them over (captured once through its observer). Skips when the shared
// data is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_images.h"
#include "quality/minutiae/extract_minutiae.h"
#include "quality/minutiae/repair_skeleton.h"
#include "quality/minutiae/score_minutiae_layout.h"
#include "quality/minutiae/thin_ridges.h"
#include "testkit/golden_names.h"
#include "testkit/observed_estimate.h"
#include "testkit/plane_views.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace {

constexpr int kWidth = 388;
constexpr int kHeight = 374;

// Decompresses a golden stage file with the system's gzip (the benchmark links no zlib).
bool ReadStage(const std::string& result, size_t size, std::vector<uint8_t>* bytes) {
  const std::string path =
      kivtest::GoldenStagePath(std::string(KIV_SHARED_DIR) + "/golden/sourceafis-probe", result);
  if (path.empty()) return false;
  FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return false;
  bytes->assign(size, 0);
  const size_t got = std::fread(bytes->data(), 1, size, pipe);
  pclose(pipe);
  return got == size;
}

struct Inputs {
  bool ok = false;
  std::vector<uint8_t> binarized, thinned, repaired, sectors, coarse, templ;
};

const Inputs& GetInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    const size_t full = static_cast<size_t>(kWidth) * kHeight;
    in.ok = ReadStage("work_binarized", full, &in.binarized) &&
            ReadStage("work_thinned", full, &in.thinned) &&
            ReadStage("work_repaired_skeleton", full, &in.repaired) &&
            ReadStage("block_sector", (kWidth / 8) * (kHeight / 8), &in.sectors) &&
            ReadStage("coarse_direction_repaired", (kWidth / 2) * (kHeight / 2), &in.coarse) &&
            ReadStage("minutiae_template", kiv::kMinutiaeTemplateSize, &in.templ);
    return in;
  }();
  return inputs;
}

// Each iteration restores the stage's input with one 145 kB copy (a few microseconds).
void BM_ThinRidges(benchmark::State& state) {
  const Inputs& in = GetInputs();
  if (!in.ok) return state.SkipWithError("golden data absent");
  std::vector<uint8_t> work(in.binarized.size());
  for (auto _ : state) {
    std::memcpy(work.data(), in.binarized.data(), work.size());
    kiv::ThinRidges(kiv::ViewOf(work, kWidth, kHeight));
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_ThinRidges)->Unit(benchmark::kMicrosecond);

void BM_RepairSkeleton(benchmark::State& state) {
  const Inputs& in = GetInputs();
  if (!in.ok) return state.SkipWithError("golden data absent");
  std::vector<uint8_t> work(in.thinned.size());
  std::vector<uint8_t> scratch(kiv::RepairSkeletonScratchSize(kWidth / 8, kHeight / 8));
  for (auto _ : state) {
    std::memcpy(work.data(), in.thinned.data(), work.size());
    kiv::RepairSkeleton(kiv::ViewOf(work, kWidth, kHeight), scratch.data());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_RepairSkeleton)->Unit(benchmark::kMicrosecond);

void BM_ExtractMinutiae(benchmark::State& state) {
  const Inputs& in = GetInputs();
  if (!in.ok) return state.SkipWithError("golden data absent");
  std::vector<uint8_t> work = in.repaired;
  std::vector<uint8_t> templ(kiv::kMinutiaeTemplateSize);
  for (auto _ : state) {
    kiv::ExtractMinutiae(kiv::ViewOf(in.sectors, kWidth / 8, kHeight / 8),
                         kiv::ViewOf(in.coarse, kWidth / 2, kHeight / 2),
                         kiv::kMinutiaeTemplateCapacity, kiv::ViewOf(work, kWidth, kHeight),
                         templ.data());
    benchmark::DoNotOptimize(templ.data());
  }
}
BENCHMARK(BM_ExtractMinutiae)->Unit(benchmark::kMicrosecond);

void BM_ScoreMinutiaeLayout(benchmark::State& state) {
  const Inputs& in = GetInputs();
  if (!in.ok) return state.SkipWithError("golden data absent");
  int xs[kiv::kMinutiaePositionListSize], ys[kiv::kMinutiaePositionListSize], count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kiv::ScoreMinutiaeLayout(in.templ.data(), xs, ys, &count));
  }
}
BENCHMARK(BM_ScoreMinutiaeLayout)->Unit(benchmark::kMicrosecond);

// The stage inputs of a whole corpus image, captured from one estimate.
struct PipelineInputs {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> binarized, thinned, repaired, sectors, coarse, templ;
};

const PipelineInputs& SlapInputs() {
  static const PipelineInputs inputs = [] {
    PipelineInputs in;
    kivbench::Grey image;
    if (!kivbench::LoadCorpus("nbis-valid1.11-t14-04.nbis-decoded", &image)) return in;
    in.width = image.width;
    in.height = image.height;
    const kivtest::ObservedEstimate e =
        kivtest::ObserveEstimate(image.pixels.data(), image.width, image.height, false);
    if (e.status != kiv::kOk) return in;
    in.binarized = e.Bytes("work_binarized");
    in.thinned = e.Bytes("work_thinned");
    in.repaired = e.Bytes("work_repaired_skeleton");
    in.sectors = e.Bytes("block_sector");
    in.coarse = e.Bytes("coarse_direction_repaired");
    in.templ = e.Bytes("minutiae_template");
    in.ok = true;
    return in;
  }();
  return inputs;
}

void BM_ThinRidgesSlap(benchmark::State& state) {
  const PipelineInputs& in = SlapInputs();
  if (!in.ok) return state.SkipWithError("corpus absent");
  std::vector<uint8_t> work(in.binarized.size());
  for (auto _ : state) {
    std::memcpy(work.data(), in.binarized.data(), work.size());
    kiv::ThinRidges(kiv::ViewOf(work, in.width, in.height));
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_ThinRidgesSlap)->Unit(benchmark::kMicrosecond);

void BM_RepairSkeletonSlap(benchmark::State& state) {
  const PipelineInputs& in = SlapInputs();
  if (!in.ok) return state.SkipWithError("corpus absent");
  std::vector<uint8_t> work(in.thinned.size());
  std::vector<uint8_t> scratch(kiv::RepairSkeletonScratchSize(in.width / 8, in.height / 8));
  for (auto _ : state) {
    std::memcpy(work.data(), in.thinned.data(), work.size());
    kiv::RepairSkeleton(kiv::ViewOf(work, in.width, in.height), scratch.data());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_RepairSkeletonSlap)->Unit(benchmark::kMicrosecond);

void BM_ExtractMinutiaeSlap(benchmark::State& state) {
  const PipelineInputs& in = SlapInputs();
  if (!in.ok) return state.SkipWithError("corpus absent");
  std::vector<uint8_t> work = in.repaired;
  std::vector<uint8_t> templ(kiv::kMinutiaeTemplateSize);
  for (auto _ : state) {
    kiv::ExtractMinutiae(kiv::ViewOf(in.sectors, in.width / 8, in.height / 8),
                         kiv::ViewOf(in.coarse, in.width / 2, in.height / 2),
                         kiv::kMinutiaeTemplateCapacity, kiv::ViewOf(work, in.width, in.height),
                         templ.data());
    benchmark::DoNotOptimize(templ.data());
  }
}
BENCHMARK(BM_ExtractMinutiaeSlap)->Unit(benchmark::kMicrosecond);

}  // namespace
