// Timing of each foundation stage of the quality estimator on a 388 x 374 corpus image, each on
// the planes the driver gives the stage (seen through its observer). The whole pipeline is
// timed by estimate_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_images.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/orientation/bridge_row_gaps.h"
#include "quality/orientation/build_foreground_mask.h"
#include "quality/orientation/classify_pixels.h"
#include "quality/orientation/clean_block_mask.h"
#include "quality/orientation/compute_local_statistics.h"
#include "quality/orientation/downsample_plane.h"
#include "quality/orientation/erode_block_mask.h"
#include "quality/orientation/estimate_half_directions.h"
#include "quality/orientation/estimate_window_directions.h"
#include "quality/orientation/measure_directional_differences.h"
#include "quality/orientation/prefilter_image.h"
#include "quality/orientation/quantize_direction_sectors.h"
#include "quality/orientation/reduce_directions_to_blocks.h"
#include "quality/orientation/score_block_clarity.h"
#include "quality/orientation/score_block_contrast.h"
#include "quality/orientation/smooth_block_directions.h"
#include "quality/orientation/smooth_strength.h"
#include "quality/orientation/upsample_plane.h"
#include "testkit/observed_estimate.h"
#include "testkit/plane_views.h"

namespace {

using Plane = std::vector<uint8_t>;

// Every intermediate plane of one estimate of an image, by its observer name, and two planes of
// the benchmarks' own.
struct Planes {
  bool ok = false;
  Plane input;
  kiv::EstimateDimensions size;
  kivtest::ObservedEstimate estimate;
  Plane differences;      // the differences the direction estimation computes internally
  Plane blockCandidates;  // a realistic block foreground plane to time the cleanup steps on

  kiv::ConstPlaneView View(const char* name) const { return estimate.View(name); }
  const Plane& Bytes(const char* name) const { return estimate.Bytes(name); }
};

// Every plane of the stages for one corpus image (not ok when the image is absent).
Planes Prepare(const char* name) {
  Planes q;
  kivbench::Grey image;
  if (!kivbench::LoadCorpus(name, &image)) return q;
  q.input = image.pixels;
  q.size = kiv::ComputeEstimateDimensions(image.width, image.height);
  q.estimate = kivtest::ObserveEstimate(q.input.data(), image.width, image.height, false);
  const Planes& c = q;
  q.blockCandidates.resize(c.Bytes("block_foreground").size());
  kiv::DownsamplePlane(c.View("foreground_mask"),
                       kiv::ViewOf(q.blockCandidates, c.size.bw, c.size.bh));
  q.ok = true;
  return q;
}

const Planes& Probe() {
  static Planes p = [] {
    Planes q = Prepare("sourceafis-probe");
    if (!q.ok) return q;
    const Planes& c = q;
    q.differences.resize(4 * c.Bytes("half_class").size());
    kiv::MeasureDirectionalDifferences(c.View("work_prefiltered"), c.View("half_class"),
                                       q.differences.data());
    return q;
  }();
  return p;
}

// The prepared planes, or null (and the benchmark skipped) when the corpus is absent.
const Planes* ProbeOrSkip(benchmark::State& state) {
  const Planes& p = Probe();
  if (!p.ok) {
    state.SkipWithError("corpus image sourceafis-probe absent");
    return nullptr;
  }
  return &p;
}

void BM_PrefilterImage(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane image = p.input;
  std::vector<uint64_t> scratch(kiv::PrefilterImageScratchSize(c.size.width, c.size.height) / 8 +
                                1);
  for (auto _ : state) {
    std::memcpy(image.data(), p.input.data(), image.size());
    kiv::PrefilterImage(kiv::ViewOf(image, c.size.width, c.size.height), scratch.data());
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_PrefilterImage);

void BM_ComputeLocalStatistics(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane mean(c.Bytes("work_prefiltered").size()), deviation(c.Bytes("work_prefiltered").size());
  std::vector<uint64_t> scratch(
      kiv::ComputeLocalStatisticsScratchSize(c.size.width, c.size.height) / 8 + 1);
  for (auto _ : state) {
    kiv::ComputeLocalStatistics(c.View("work_prefiltered"), kiv::kLocalStatisticsRadius,
                                kiv::ViewOf(mean, c.size.width, c.size.height),
                                kiv::ViewOf(deviation, c.size.width, c.size.height),
                                scratch.data());
    benchmark::DoNotOptimize(deviation.data());
  }
}
BENCHMARK(BM_ComputeLocalStatistics);

void BM_ClassifyPixels(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane classes(c.Bytes("work_prefiltered").size());
  for (auto _ : state) {
    kiv::ClassifyPixels(c.View("local_mean"), c.View("local_deviation"), 255,
                        kiv::ViewOf(classes, c.size.width, c.size.height));
    benchmark::DoNotOptimize(classes.data());
  }
}
BENCHMARK(BM_ClassifyPixels);

void BM_DownsamplePlane_FullToHalf(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane half(c.Bytes("half_class").size());
  for (auto _ : state) {
    kiv::DownsamplePlane(c.View("pixel_class"), kiv::ViewOf(half, c.size.w2, c.size.h2));
    benchmark::DoNotOptimize(half.data());
  }
}
BENCHMARK(BM_DownsamplePlane_FullToHalf);

void BM_UpsamplePlane_HalfToFull(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane full(c.Bytes("work_prefiltered").size());
  for (auto _ : state) {
    kiv::UpsamplePlane(c.View("fine_direction_flagged"),
                       kiv::ViewOf(full, c.size.width, c.size.height));
    benchmark::DoNotOptimize(full.data());
  }
}
BENCHMARK(BM_UpsamplePlane_HalfToFull);

void BM_MeasureDirectionalDifferences(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane differences(p.differences.size());
  for (auto _ : state) {
    kiv::MeasureDirectionalDifferences(c.View("work_prefiltered"), c.View("half_class"),
                                       differences.data());
    benchmark::DoNotOptimize(differences.data());
  }
}
BENCHMARK(BM_MeasureDirectionalDifferences);

void BM_EstimateWindowDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  const int radius = static_cast<int>(state.range(0));
  Plane direction(c.Bytes("half_class").size()), strength(c.Bytes("half_class").size());
  std::vector<uint64_t> scratch(
      kiv::EstimateWindowDirectionsScratchSize(c.size.w2, c.size.h2, radius) / 8 + 1);
  for (auto _ : state) {
    std::memset(direction.data(), 0, direction.size());
    kiv::EstimateWindowDirections(p.differences.data(), c.View("half_class"), radius,
                                  kiv::ViewOf(direction, c.size.w2, c.size.h2),
                                  kiv::ViewOf(strength, c.size.w2, c.size.h2), scratch.data());
    benchmark::DoNotOptimize(direction.data());
  }
}
BENCHMARK(BM_EstimateWindowDirections)->Arg(3)->Arg(15);

void BM_EstimateHalfDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  const size_t n2 = c.Bytes("half_class").size();
  Plane fine(n2), coarse(n2), fs(n2), cs(n2);
  std::vector<uint64_t> scratch(kiv::EstimateHalfDirectionsScratchSize(c.size.w2, c.size.h2) / 8 +
                                1);
  for (auto _ : state) {
    std::memset(fine.data(), 0, n2);
    std::memset(coarse.data(), 0, n2);
    kiv::EstimateHalfDirections(
        c.View("work_prefiltered"), c.View("half_class"), kiv::ViewOf(fine, c.size.w2, c.size.h2),
        kiv::ViewOf(coarse, c.size.w2, c.size.h2), kiv::ViewOf(fs, c.size.w2, c.size.h2),
        kiv::ViewOf(cs, c.size.w2, c.size.h2), scratch.data());
    benchmark::DoNotOptimize(coarse.data());
  }
}
BENCHMARK(BM_EstimateHalfDirections);

void BM_DirectionDifference(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane out(c.Bytes("fine_direction_flagged").size());
  for (auto _ : state) {
    kiv::DirectionDifference(c.View("fine_direction_flagged"), c.View("coarse_direction_flagged"),
                             kiv::ViewOf(out, c.size.w2, c.size.h2));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DirectionDifference);

void BM_SmoothStrength(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane direction = c.Bytes("fine_direction_flagged"), strength = c.Bytes("mean_strength");
  std::vector<uint64_t> scratch(kiv::SmoothStrengthScratchSize(c.size.w2, c.size.h2, 5) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(strength.data(), c.Bytes("mean_strength").data(), strength.size());
    kiv::SmoothStrength(5, kiv::ViewOf(strength, c.size.w2, c.size.h2),
                        kiv::ViewOf(direction, c.size.w2, c.size.h2), scratch.data());
    benchmark::DoNotOptimize(strength.data());
  }
}
BENCHMARK(BM_SmoothStrength);

void BM_ScoreBlockContrast(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane contrast(c.Bytes("block_contrast").size()), foreground(c.Bytes("block_contrast").size());
  std::vector<uint64_t> scratch(kiv::ScoreBlockContrastScratchSize(c.size.bw, c.size.bh) / 8 + 1);
  for (auto _ : state) {
    kiv::ScoreBlockContrast(c.View("work_prefiltered"), 8,
                            kiv::ViewOf(contrast, c.size.bw, c.size.bh),
                            kiv::ViewOf(foreground, c.size.bw, c.size.bh), scratch.data());
    benchmark::DoNotOptimize(contrast.data());
  }
}
BENCHMARK(BM_ScoreBlockContrast);

void BM_ScoreBlockClarity(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane clarity(c.Bytes("block_clarity").size()), foreground(c.Bytes("block_clarity").size(), 255);
  for (auto _ : state) {
    kiv::ScoreBlockClarity(c.View("mean_strength"), 8, kiv::ViewOf(clarity, c.size.bw, c.size.bh),
                           kiv::ViewOf(foreground, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(clarity.data());
  }
}
BENCHMARK(BM_ScoreBlockClarity);

void BM_CleanBlockMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane plane(p.blockCandidates.size());
  for (auto _ : state) {
    std::memcpy(plane.data(), p.blockCandidates.data(), plane.size());
    kiv::CleanBlockMask(kiv::ViewOf(plane, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(plane.data());
  }
}
BENCHMARK(BM_CleanBlockMask);

void BM_BridgeRowGaps(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane plane(p.blockCandidates.size());
  for (auto _ : state) {
    std::memcpy(plane.data(), p.blockCandidates.data(), plane.size());
    kiv::BridgeRowGaps(kiv::ViewOf(plane, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(plane.data());
  }
}
BENCHMARK(BM_BridgeRowGaps);

void BM_ErodeBlockMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane plane(p.blockCandidates.size());
  std::vector<uint64_t> scratch(kiv::ErodeBlockMaskScratchSize(c.size.bw, c.size.bh) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(plane.data(), p.blockCandidates.data(), plane.size());
    kiv::ErodeBlockMask(kiv::ViewOf(plane, c.size.bw, c.size.bh), scratch.data());
    benchmark::DoNotOptimize(plane.data());
  }
}
BENCHMARK(BM_ErodeBlockMask);

void BM_BuildForegroundMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane contrast(c.Bytes("block_contrast").size()), clarity(c.Bytes("block_contrast").size()),
      foreground(c.Bytes("block_contrast").size()), mask(c.Bytes("work_prefiltered").size());
  std::vector<uint64_t> scratch(
      kiv::BuildForegroundMaskScratchSize(c.size.width, c.size.height, c.size.bw, c.size.bh) / 8 +
      1);
  for (auto _ : state) {
    kiv::BuildForegroundMask(
        c.View("work_prefiltered"), c.View("mean_strength"), c.View("fine_direction_full"),
        kiv::ViewOf(contrast, c.size.bw, c.size.bh), kiv::ViewOf(clarity, c.size.bw, c.size.bh),
        kiv::ViewOf(foreground, c.size.bw, c.size.bh),
        kiv::ViewOf(mask, c.size.width, c.size.height), scratch.data());
    benchmark::DoNotOptimize(mask.data());
  }
}
BENCHMARK(BM_BuildForegroundMask);

void BM_ReduceDirectionsToBlocks(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane block(c.Bytes("block_fine_direction_reduced").size());
  for (auto _ : state) {
    kiv::ReduceDirectionsToBlocks(c.View("fine_direction_flagged"),
                                  kiv::ViewOf(block, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_ReduceDirectionsToBlocks);

void BM_SmoothBlockDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane block(c.Bytes("block_fine_direction_reduced").size());
  std::vector<uint64_t> scratch(kiv::SmoothBlockDirectionsScratchSize(c.size.bw, c.size.bh) / 8 +
                                1);
  for (auto _ : state) {
    std::memcpy(block.data(), c.Bytes("block_fine_direction_reduced").data(), block.size());
    kiv::SmoothBlockDirections(kiv::kBlockSmoothingRadius, kiv::ViewOf(block, c.size.bw, c.size.bh),
                               scratch.data());
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_SmoothBlockDirections);

void BM_QuantizeDirectionSectors(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const Planes& c = p;
  Plane block(c.Bytes("block_coarse_direction").size());
  for (auto _ : state) {
    std::memcpy(block.data(), c.Bytes("block_coarse_direction").data(), block.size());
    kiv::QuantizeDirectionSectors(kiv::ViewOf(block, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_QuantizeDirectionSectors);

}  // namespace
