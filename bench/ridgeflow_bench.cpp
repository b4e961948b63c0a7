// Timings of the ridge-flow stages on the 388 x 374 corpus image sourceafis-probe, each stage fed
// with its golden inputs (the stage files are read through gzip), and of the smoothing along the
// ridges and the binarization on the 1600 x 976 slap as the estimator hands them their inputs
// (captured once through its observer). The benchmarks skip when the shared data is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quality/ridgeflow/binarize_ridges.h"
#include "quality/ridgeflow/estimate_ridge_periods.h"
#include "quality/ridgeflow/find_singular_points.h"
#include "quality/ridgeflow/repair_singular_directions.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
#include "bench_images.h"
#include "support/vector_dispatch.h"
#include "testkit/golden_names.h"
#include "testkit/observed_estimate.h"
#include "testkit/plane_views.h"

namespace {

constexpr int kW = 388, kH = 374;
const char* kImage = "sourceafis-probe";

std::vector<uint8_t> Stage(const std::string& result) {
  std::vector<uint8_t> bytes;
  const std::string path =
      kivtest::GoldenStagePath(std::string(KIV_SHARED_DIR) + "/golden/" + kImage, result);
  if (path.empty()) return bytes;
  FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  pclose(pipe);
  return bytes;
}

bool Need(benchmark::State& state, const std::vector<std::vector<uint8_t>*>& planes) {
  for (auto* p : planes)
    if (p->empty()) {
      state.SkipWithError("golden stage files absent");
      return false;
    }
  return true;
}

void BM_FindSingularPoints(benchmark::State& state) {
  std::vector<uint8_t> blockFine = Stage("block_fine_direction"),
                       blockCoarse = Stage("block_coarse_direction"),
                       fine = Stage("fine_direction_flagged");
  if (!Need(state, {&blockFine, &blockCoarse, &fine})) return;
  std::vector<uint8_t> variation(blockFine.size()),
      scratch(kiv::FindSingularPointsScratchSize(kW, kH));
  kiv::SingularPointRecord record;
  for (auto _ : state) {
    kiv::FindSingularPoints(kiv::ViewOf(blockFine, kW / 8, kH / 8),
                            kiv::ViewOf(blockCoarse, kW / 8, kH / 8),
                            kiv::ViewOf(fine, kW / 2, kH / 2),
                            kiv::ViewOf(variation, kW / 8, kH / 8), &record, scratch.data());
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_FindSingularPoints)->Unit(benchmark::kMicrosecond);

void BM_RepairSingularDirections(benchmark::State& state) {
  const std::vector<uint8_t> coarse0 = Stage("coarse_direction_flagged"),
                             blockFine = Stage("block_fine_direction"),
                             blockCoarse0 = Stage("block_coarse_direction"),
                             difference0 = Stage("block_direction_difference"),
                             rec = Stage("singular_record");
  std::vector<uint8_t> coarse = coarse0, blockCoarse = blockCoarse0, difference = difference0,
                       fineCopy = blockFine, recCopy = rec;
  if (!Need(state, {&coarse, &fineCopy, &blockCoarse, &difference, &recCopy})) return;
  kiv::SingularPointRecord record;
  std::memcpy(&record, rec.data(), sizeof record);
  std::vector<uint8_t> scratch(kiv::RepairSingularDirectionsScratchSize(kW / 2, kH / 2));
  for (auto _ : state) {
    state.PauseTiming();
    coarse = coarse0;
    blockCoarse = blockCoarse0;
    difference = difference0;
    state.ResumeTiming();
    kiv::RepairSingularDirections(
        kiv::ViewOf(blockFine, (kW / 2) / 4, (kH / 2) / 4), record,
        kiv::ViewOf(coarse, kW / 2, kH / 2), kiv::ViewOf(blockCoarse, (kW / 2) / 4, (kH / 2) / 4),
        kiv::ViewOf(difference, (kW / 2) / 4, (kH / 2) / 4), scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RepairSingularDirections)->Unit(benchmark::kMicrosecond);

// Argument: the vector level (0 plain, 1 SSE2, 2 AVX2; capped at what the processor has).
kiv::VectorLevel LevelOf(const benchmark::State& state) {
  return kiv::UsableVectorLevel(static_cast<kiv::VectorLevel>(state.range(0)));
}

void BM_SmoothAlongRidges(benchmark::State& state) {
  const std::vector<uint8_t> work0 = Stage("work_prefiltered");
  std::vector<uint8_t> coarse = Stage("coarse_direction_repaired"), work = work0;
  if (!Need(state, {&coarse, &work})) return;
  std::vector<uint8_t> scratch(kiv::SmoothAlongRidgesScratchSize(kW, kH));
  const kiv::ScopedVectorLevel level(LevelOf(state));
  for (auto _ : state) {
    std::memcpy(work.data(), work0.data(), work.size());  // a copy of 145 kB: a few microseconds
    kiv::SmoothAlongRidges(kiv::ViewOf(coarse, kW / 2, kH / 2), kiv::ViewOf(work, kW, kH),
                           scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SmoothAlongRidges)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_EstimateRidgePeriods(benchmark::State& state) {
  std::vector<uint8_t> work = Stage("work_smoothed"), sector = Stage("block_sector");
  if (!Need(state, {&work, &sector})) return;
  std::vector<uint8_t> period(sector.size()), scratch(kiv::EstimateRidgePeriodsScratchSize(kW, kH));
  for (auto _ : state) {
    kiv::EstimateRidgePeriods(kiv::ViewOf(work, kW, kH), kiv::ViewOf(sector, kW / 8, kH / 8),
                              kiv::ViewOf(period, kW / 8, kH / 8), scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EstimateRidgePeriods)->Unit(benchmark::kMicrosecond);

void BM_BinarizeRidges(benchmark::State& state) {
  const std::vector<uint8_t> work0 = Stage("work_smoothed");
  std::vector<uint8_t> coarse = Stage("coarse_direction_repaired"),
                       period = Stage("block_ridge_period"), work = work0;
  if (!Need(state, {&coarse, &period, &work})) return;
  std::vector<uint8_t> scratch(kiv::BinarizeRidgesScratchSize(kW, kH));
  const kiv::ScopedVectorLevel level(LevelOf(state));
  for (auto _ : state) {
    std::memcpy(work.data(), work0.data(), work.size());
    kiv::BinarizeRidges(kiv::ViewOf(coarse, kW / 2, kH / 2), kiv::ViewOf(period, kW / 8, kH / 8),
                        kiv::ViewOf(work, kW, kH), scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BinarizeRidges)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The slap's planes before the smoothing and the binarization.
struct SlapInputs {
  int width = 0, height = 0;
  std::vector<uint8_t> prefiltered, coarse, smoothed, period;
};

const SlapInputs& Slap() {
  static const SlapInputs inputs = [] {
    SlapInputs in;
    kivbench::Grey image;
    if (!kivbench::LoadCorpus("nbis-valid1.11-t14-04.nbis-decoded", &image)) return in;
    const kivtest::ObservedEstimate seen =
        kivtest::ObserveEstimate(image.pixels.data(), image.width, image.height, false);
    in.width = image.width;
    in.height = image.height;
    in.prefiltered = seen.Bytes("work_prefiltered");
    in.coarse = seen.Bytes("coarse_direction_repaired");
    in.smoothed = seen.Bytes("work_smoothed");
    in.period = seen.Bytes("block_ridge_period");
    return in;
  }();
  return inputs;
}

void BM_SmoothAlongRidgesSlap(benchmark::State& state) {
  const SlapInputs& in = Slap();
  if (in.width == 0) return state.SkipWithError("no corpus");
  std::vector<uint8_t> work = in.prefiltered;
  std::vector<uint8_t> scratch(kiv::SmoothAlongRidgesScratchSize(in.width, in.height));
  const kiv::ScopedVectorLevel level(LevelOf(state));
  for (auto _ : state) {
    std::memcpy(work.data(), in.prefiltered.data(), work.size());  // 1.6 MB: about 40 us
    kiv::SmoothAlongRidges(kiv::ViewOf(in.coarse, in.width / 2, in.height / 2),
                           kiv::ViewOf(work, in.width, in.height), scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SmoothAlongRidgesSlap)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_BinarizeRidgesSlap(benchmark::State& state) {
  const SlapInputs& in = Slap();
  if (in.width == 0) return state.SkipWithError("no corpus");
  std::vector<uint8_t> work = in.smoothed;
  std::vector<uint8_t> scratch(kiv::BinarizeRidgesScratchSize(in.width, in.height));
  const kiv::ScopedVectorLevel level(LevelOf(state));
  for (auto _ : state) {
    std::memcpy(work.data(), in.smoothed.data(), work.size());
    kiv::BinarizeRidges(kiv::ViewOf(in.coarse, in.width / 2, in.height / 2),
                        kiv::ViewOf(in.period, in.width / 8, in.height / 8),
                        kiv::ViewOf(work, in.width, in.height), scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BinarizeRidgesSlap)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
