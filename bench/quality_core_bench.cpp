// Timing of each foundation stage of the quality estimator on a 388 x 374 corpus image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_images.h"
#include "testkit/plane_views.h"
#include "quality/orientation/bridge_row_gaps.h"
#include "quality/orientation/clean_block_mask.h"
#include "quality/orientation/erode_block_mask.h"
#include "quality/orientation/estimate_window_directions.h"
#include "quality/orientation/foundation_chain.h"
#include "quality/orientation/measure_directional_differences.h"
#include "quality/orientation/score_block_clarity.h"
#include "quality/orientation/score_block_contrast.h"

namespace {

using Plane = std::vector<uint8_t>;

// Every intermediate plane of the foundation stages for one image, computed once by the chain
// the tests run (the estimator's stages in its order), and two planes of the benchmarks' own.
struct Planes {
  bool ok = false;
  Plane input;
  kiv::FoundationChain chain;
  Plane differences;      // the differences the direction estimation computes internally
  Plane blockCandidates;  // a realistic block foreground plane to time the cleanup steps on
};

// Every plane of the stages for one corpus image (not ok when the image is absent).
Planes Prepare(const char* name) {
  Planes q;
  kivbench::Grey image;
  if (!kivbench::LoadCorpus(name, &image)) return q;
  q.input = image.pixels;
  q.chain.Run(q.input.data(), image.width, image.height);
  const kiv::FoundationChain& c = q.chain;
  q.blockCandidates.resize(c.blockForeground.size());
  kiv::DownsamplePlane(kiv::ViewOf(c.mask, c.size.width, c.size.height),
                       kiv::ViewOf(q.blockCandidates, c.size.bw, c.size.bh));
  q.ok = true;
  return q;
}

const Planes& Probe() {
  static Planes p = [] {
    Planes q = Prepare("sourceafis-probe");
    if (!q.ok) return q;
    const kiv::FoundationChain& c = q.chain;
    q.differences.resize(4 * c.halfClass.size());
    kiv::MeasureDirectionalDifferences(kiv::ViewOf(c.work, c.size.width, 2 * c.size.h2),
                                       kiv::ViewOf(c.halfClass, c.size.w2, c.size.h2),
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
  const kiv::FoundationChain& c = p.chain;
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
  const kiv::FoundationChain& c = p.chain;
  Plane mean(c.work.size()), deviation(c.work.size());
  std::vector<uint64_t> scratch(
      kiv::ComputeLocalStatisticsScratchSize(c.size.width, c.size.height) / 8 + 1);
  for (auto _ : state) {
    kiv::ComputeLocalStatistics(
        kiv::ViewOf(c.work, c.size.width, c.size.height), kiv::kLocalStatisticsRadius,
        kiv::ViewOf(mean, c.size.width, c.size.height),
        kiv::ViewOf(deviation, c.size.width, c.size.height), scratch.data());
    benchmark::DoNotOptimize(deviation.data());
  }
}
BENCHMARK(BM_ComputeLocalStatistics);

void BM_ClassifyPixels(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  Plane classes(c.work.size());
  for (auto _ : state) {
    kiv::ClassifyPixels(kiv::ViewOf(c.mean, c.size.width, c.size.height),
                        kiv::ViewOf(c.deviation, c.size.width, c.size.height), 255,
                        kiv::ViewOf(classes, c.size.width, c.size.height));
    benchmark::DoNotOptimize(classes.data());
  }
}
BENCHMARK(BM_ClassifyPixels);

void BM_DownsamplePlane_FullToHalf(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  Plane half(c.halfClass.size());
  for (auto _ : state) {
    kiv::DownsamplePlane(kiv::ViewOf(c.classes, c.size.width, c.size.height),
                         kiv::ViewOf(half, c.size.w2, c.size.h2));
    benchmark::DoNotOptimize(half.data());
  }
}
BENCHMARK(BM_DownsamplePlane_FullToHalf);

void BM_UpsamplePlane_HalfToFull(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  Plane full(c.work.size());
  for (auto _ : state) {
    kiv::UpsamplePlane(kiv::ViewOf(c.fineFlagged, c.size.w2, c.size.h2),
                       kiv::ViewOf(full, c.size.width, c.size.height));
    benchmark::DoNotOptimize(full.data());
  }
}
BENCHMARK(BM_UpsamplePlane_HalfToFull);

void BM_MeasureDirectionalDifferences(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  Plane differences(p.differences.size());
  for (auto _ : state) {
    kiv::MeasureDirectionalDifferences(kiv::ViewOf(c.work, c.size.width, 2 * c.size.h2),
                                       kiv::ViewOf(c.halfClass, c.size.w2, c.size.h2),
                                       differences.data());
    benchmark::DoNotOptimize(differences.data());
  }
}
BENCHMARK(BM_MeasureDirectionalDifferences);

void BM_EstimateWindowDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  const int radius = static_cast<int>(state.range(0));
  Plane direction(c.halfClass.size()), strength(c.halfClass.size());
  std::vector<uint64_t> scratch(
      kiv::EstimateWindowDirectionsScratchSize(c.size.w2, c.size.h2, radius) / 8 + 1);
  for (auto _ : state) {
    std::memset(direction.data(), 0, direction.size());
    kiv::EstimateWindowDirections(p.differences.data(),
                                  kiv::ViewOf(c.halfClass, c.size.w2, c.size.h2), radius,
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
  const kiv::FoundationChain& c = p.chain;
  const size_t n2 = c.halfClass.size();
  Plane fine(n2), coarse(n2), fs(n2), cs(n2);
  std::vector<uint64_t> scratch(kiv::EstimateHalfDirectionsScratchSize(c.size.w2, c.size.h2) / 8 +
                                1);
  for (auto _ : state) {
    std::memset(fine.data(), 0, n2);
    std::memset(coarse.data(), 0, n2);
    kiv::EstimateHalfDirections(
        kiv::ViewOf(c.work, c.size.width, 2 * c.size.h2),
        kiv::ViewOf(c.halfClass, c.size.w2, c.size.h2), kiv::ViewOf(fine, c.size.w2, c.size.h2),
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
  const kiv::FoundationChain& c = p.chain;
  Plane out(c.fineFlagged.size());
  for (auto _ : state) {
    kiv::DirectionDifference(kiv::ViewOf(c.fineFlagged, c.size.w2, c.size.h2),
                             kiv::ViewOf(c.coarseFlagged, c.size.w2, c.size.h2),
                             kiv::ViewOf(out, c.size.w2, c.size.h2));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DirectionDifference);

void BM_SmoothStrength(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  Plane direction = c.fineFlagged, strength = c.meanStrength;
  std::vector<uint64_t> scratch(kiv::SmoothStrengthScratchSize(c.size.w2, c.size.h2, 5) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(strength.data(), c.meanStrength.data(), strength.size());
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
  const kiv::FoundationChain& c = p.chain;
  Plane contrast(c.contrast.size()), foreground(c.contrast.size());
  std::vector<uint64_t> scratch(kiv::ScoreBlockContrastScratchSize(c.size.bw, c.size.bh) / 8 + 1);
  for (auto _ : state) {
    kiv::ScoreBlockContrast(kiv::ViewOf(c.work, c.size.width, c.size.height), 8,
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
  const kiv::FoundationChain& c = p.chain;
  Plane clarity(c.clarity.size()), foreground(c.clarity.size(), 255);
  for (auto _ : state) {
    kiv::ScoreBlockClarity(kiv::ViewOf(c.meanStrength, c.size.w2, c.size.h2), 8,
                           kiv::ViewOf(clarity, c.size.bw, c.size.bh),
                           kiv::ViewOf(foreground, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(clarity.data());
  }
}
BENCHMARK(BM_ScoreBlockClarity);

void BM_CleanBlockMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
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
  const kiv::FoundationChain& c = p.chain;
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
  const kiv::FoundationChain& c = p.chain;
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
  const kiv::FoundationChain& c = p.chain;
  Plane contrast(c.contrast.size()), clarity(c.contrast.size()), foreground(c.contrast.size()),
      mask(c.work.size());
  std::vector<uint64_t> scratch(
      kiv::BuildForegroundMaskScratchSize(c.size.width, c.size.height, c.size.bw, c.size.bh) / 8 +
      1);
  for (auto _ : state) {
    kiv::BuildForegroundMask(kiv::ViewOf(c.work, c.size.width, c.size.height),
                             kiv::ViewOf(c.meanStrength, c.size.w2, c.size.h2),
                             kiv::ViewOf(c.fineFull, c.size.width, c.size.height),
                             kiv::ViewOf(contrast, c.size.bw, c.size.bh),
                             kiv::ViewOf(clarity, c.size.bw, c.size.bh),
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
  const kiv::FoundationChain& c = p.chain;
  Plane block(c.blockFineReduced.size());
  for (auto _ : state) {
    kiv::ReduceDirectionsToBlocks(kiv::ViewOf(c.fineFlagged, c.size.w2, c.size.h2),
                                  kiv::ViewOf(block, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_ReduceDirectionsToBlocks);

void BM_SmoothBlockDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const kiv::FoundationChain& c = p.chain;
  Plane block(c.blockFineReduced.size());
  std::vector<uint64_t> scratch(kiv::SmoothBlockDirectionsScratchSize(c.size.bw, c.size.bh) / 8 +
                                1);
  for (auto _ : state) {
    std::memcpy(block.data(), c.blockFineReduced.data(), block.size());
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
  const kiv::FoundationChain& c = p.chain;
  Plane block(c.blockCoarse.size());
  for (auto _ : state) {
    std::memcpy(block.data(), c.blockCoarse.data(), block.size());
    kiv::QuantizeDirectionSectors(kiv::ViewOf(block, c.size.bw, c.size.bh));
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_QuantizeDirectionSectors);

// All foundation stages one after another, as the estimator runs them (with the driver's few
// cell-wise steps between them).
void BM_FoundationStages(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  kiv::FoundationChain c = planes->chain;
  Plane differences = planes->differences;
  for (auto _ : state) {
    c.Run(planes->input.data(), c.size.width, c.size.height);
    // The differences that the direction estimation computes internally, for its benchmark.
    differences.resize(4 * c.halfClass.size());
    kiv::MeasureDirectionalDifferences(kiv::ViewOf(c.work, c.size.width, 2 * c.size.h2),
                                       kiv::ViewOf(c.halfClass, c.size.w2, c.size.h2),
                                       differences.data());
    benchmark::DoNotOptimize(c.blockCoarse.data());
  }
}
BENCHMARK(BM_FoundationStages);

// The same on the largest corpus image, a 1600 x 976 slap.
void BM_FoundationStages_Slap(benchmark::State& state) {
  static const Planes slap = Prepare("nbis-valid1.11-t14-04.nbis-decoded");
  if (!slap.ok) {
    state.SkipWithError("corpus image nbis-valid1.11-t14-04 absent");
    return;
  }
  kiv::FoundationChain c = slap.chain;
  for (auto _ : state) {
    c.Run(slap.input.data(), c.size.width, c.size.height);
    benchmark::DoNotOptimize(c.blockCoarse.data());
  }
}
BENCHMARK(BM_FoundationStages_Slap);

}  // namespace
