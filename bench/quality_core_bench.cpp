// Timing of each foundation stage of the quality estimator on a 388 x 374 corpus image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quality/orientation/bridge_row_gaps.h"
#include "quality/orientation/build_foreground_mask.h"
#include "quality/orientation/classify_pixels.h"
#include "quality/orientation/clean_block_mask.h"
#include "quality/orientation/compute_local_statistics.h"
#include "quality/foundation/direction_difference.h"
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

namespace {

using Plane = std::vector<uint8_t>;

// Every intermediate plane of the foundation stages for one image, computed once.
struct Planes {
  bool ok = false;
  int w = 0, h = 0, w2 = 0, h2 = 0, bw = 0, bh = 0;
  Plane input, work, mean, deviation, classes, halfClass, differences;
  Plane fine, coarse, fineStrength, coarseStrength, meanStrength, strength, halfDifference;
  Plane fineFull, contrast, clarity, blockForeground, blockCandidates, mask, blockFine, blockCoarse;
  std::vector<uint64_t> scratch;
};

bool ReadPgm(const std::string& path, Planes* p) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  bool ok = std::fscanf(f, "P5 %d %d %d", &p->w, &p->h, &maxval) == 3 && maxval == 255 &&
            std::fgetc(f) != EOF;
  if (ok) {
    p->input.resize(static_cast<size_t>(p->w) * p->h);
    ok = std::fread(p->input.data(), 1, p->input.size(), f) == p->input.size();
  }
  std::fclose(f);
  return ok;
}

// Runs every foundation stage in the estimator's order on q.input.
void RunStages(Planes& q) {
  q.w2 = q.w / 2;
  q.h2 = q.h / 2;
  q.bw = q.w / 8;
  q.bh = q.h / 8;
  const size_t n = q.input.size(), n2 = static_cast<size_t>(q.w2) * q.h2,
               nb = static_cast<size_t>(q.bw) * q.bh;
  // One scratch area as large as the largest a stage asks for.
  const size_t bytes = std::max({kiv::PrefilterImageScratchSize(q.w, q.h),
                                 kiv::ComputeLocalStatisticsScratchSize(q.w, q.h),
                                 kiv::EstimateHalfDirectionsScratchSize(q.w2, q.h2),
                                 kiv::SmoothStrengthScratchSize(q.w2, q.h2, 5),
                                 kiv::BuildForegroundMaskScratchSize(q.w, q.h, q.bw, q.bh)});
  q.scratch.resize(bytes / 8 + 1);
  void* s = q.scratch.data();
  q.work = q.input;
  kiv::PrefilterImage(q.work.data(), q.w, q.h, s);
  q.mean.resize(n);
  q.deviation.resize(n);
  kiv::ComputeLocalStatistics(q.mean.data(), q.deviation.data(), q.work.data(), q.w, q.h, 8, s);
  q.classes.resize(n);
  kiv::ClassifyPixels(q.classes.data(), q.mean.data(), q.deviation.data(), q.w, q.h, 255);
  q.halfClass.resize(n2);
  kiv::DownsamplePlane(q.classes.data(), q.w, q.h, q.halfClass.data(), q.w2, q.h2);
  q.fine.assign(n2, 0);
  q.coarse.assign(n2, 0);
  q.fineStrength.resize(n2);
  q.coarseStrength.resize(n2);
  kiv::EstimateHalfDirections(q.work.data(), q.w, q.fine.data(), q.coarse.data(),
                              q.fineStrength.data(), q.coarseStrength.data(), q.halfClass.data(),
                              q.w2, q.h2, s);
  q.meanStrength.resize(n2);
  for (size_t i = 0; i < n2; ++i) q.meanStrength[i] = (q.fineStrength[i] + q.coarseStrength[i]) / 2;
  q.halfDifference.resize(n2);
  kiv::DirectionDifference(q.halfDifference.data(), q.fine.data(), q.coarse.data(), q.w2, q.h2);
  q.strength = q.meanStrength;
  kiv::SmoothStrength(q.fine.data(), q.strength.data(), q.w2, q.h2, 5, s);
  q.fineFull.resize(n);
  kiv::UpsamplePlane(q.fine.data(), q.w2, q.h2, q.fineFull.data(), q.w, q.h);
  q.contrast.resize(nb);
  q.clarity.resize(nb);
  q.blockForeground.resize(nb);
  q.mask.resize(n);
  kiv::BuildForegroundMask(q.work.data(), q.w, q.h, q.meanStrength.data(), q.w2, q.h2,
                           q.fineFull.data(), q.contrast.data(), q.clarity.data(),
                           q.blockForeground.data(), q.bw, q.bh, 8, q.mask.data(), s);
  // A realistic block foreground plane to time the cleanup steps on.
  q.blockCandidates.resize(nb);
  kiv::DownsamplePlane(q.mask.data(), q.w, q.h, q.blockCandidates.data(), q.bw, q.bh);
  for (size_t i = 0; i < n2; ++i) q.coarse[i] |= q.fine[i] & 0x80;
  q.blockFine.resize(nb);
  q.blockCoarse.resize(nb);
  kiv::ReduceDirectionsToBlocks(q.w2, q.h2, q.bw, q.bh, q.fine.data(), q.blockFine.data());
  kiv::ReduceDirectionsToBlocks(q.w2, q.h2, q.bw, q.bh, q.coarse.data(), q.blockCoarse.data());
}

// Every plane of the stages for one corpus image (not ok when the image is absent).
Planes Prepare(const char* name) {
  Planes q;
  if (!ReadPgm(std::string(KIV_SHARED_DIR) + "/corpus/" + name, &q)) return q;
  RunStages(q);
  q.ok = true;
  return q;
}

const Planes& Probe() {
  static Planes p = [] {
    Planes q;
    if (!ReadPgm(std::string(KIV_SHARED_DIR) + "/corpus/sourceafis-probe.pgm", &q)) return q;
    RunStages(q);
    // The differences that the direction estimation computes internally, for its benchmark.
    q.differences.resize(4 * q.halfClass.size());
    kiv::MeasureDirectionalDifferences(q.work.data(), q.w, q.differences.data(), q.w2, q.h2,
                                       q.halfClass.data());
    q.ok = true;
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
  Plane image = p.input;
  std::vector<uint64_t> scratch(kiv::PrefilterImageScratchSize(p.w, p.h) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(image.data(), p.input.data(), image.size());
    kiv::PrefilterImage(image.data(), p.w, p.h, scratch.data());
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_PrefilterImage);

void BM_ComputeLocalStatistics(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane mean(p.work.size()), deviation(p.work.size());
  std::vector<uint64_t> scratch(kiv::ComputeLocalStatisticsScratchSize(p.w, p.h) / 8 + 1);
  for (auto _ : state) {
    kiv::ComputeLocalStatistics(mean.data(), deviation.data(), p.work.data(), p.w, p.h, 8,
                                scratch.data());
    benchmark::DoNotOptimize(deviation.data());
  }
}
BENCHMARK(BM_ComputeLocalStatistics);

void BM_ClassifyPixels(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane classes(p.work.size());
  for (auto _ : state) {
    kiv::ClassifyPixels(classes.data(), p.mean.data(), p.deviation.data(), p.w, p.h, 255);
    benchmark::DoNotOptimize(classes.data());
  }
}
BENCHMARK(BM_ClassifyPixels);

void BM_DownsamplePlane_FullToHalf(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane half(p.halfClass.size());
  for (auto _ : state) {
    kiv::DownsamplePlane(p.classes.data(), p.w, p.h, half.data(), p.w2, p.h2);
    benchmark::DoNotOptimize(half.data());
  }
}
BENCHMARK(BM_DownsamplePlane_FullToHalf);

void BM_UpsamplePlane_HalfToFull(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane full(p.work.size());
  for (auto _ : state) {
    kiv::UpsamplePlane(p.fine.data(), p.w2, p.h2, full.data(), p.w, p.h);
    benchmark::DoNotOptimize(full.data());
  }
}
BENCHMARK(BM_UpsamplePlane_HalfToFull);

void BM_MeasureDirectionalDifferences(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane differences(p.differences.size());
  for (auto _ : state) {
    kiv::MeasureDirectionalDifferences(p.work.data(), p.w, differences.data(), p.w2, p.h2,
                                       p.halfClass.data());
    benchmark::DoNotOptimize(differences.data());
  }
}
BENCHMARK(BM_MeasureDirectionalDifferences);

void BM_EstimateWindowDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const int radius = static_cast<int>(state.range(0));
  Plane direction(p.halfClass.size()), strength(p.halfClass.size());
  std::vector<uint64_t> scratch(kiv::EstimateWindowDirectionsScratchSize(p.w2, p.h2, radius) / 8 +
                                1);
  for (auto _ : state) {
    std::memset(direction.data(), 0, direction.size());
    kiv::EstimateWindowDirections(p.differences.data(), strength.data(), direction.data(),
                                  p.halfClass.data(), p.w2, p.h2, radius, scratch.data());
    benchmark::DoNotOptimize(direction.data());
  }
}
BENCHMARK(BM_EstimateWindowDirections)->Arg(3)->Arg(15);

void BM_EstimateHalfDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  const size_t n2 = p.halfClass.size();
  Plane fine(n2), coarse(n2), fs(n2), cs(n2);
  std::vector<uint64_t> scratch(kiv::EstimateHalfDirectionsScratchSize(p.w2, p.h2) / 8 + 1);
  for (auto _ : state) {
    std::memset(fine.data(), 0, n2);
    std::memset(coarse.data(), 0, n2);
    kiv::EstimateHalfDirections(p.work.data(), p.w, fine.data(), coarse.data(), fs.data(),
                                cs.data(), p.halfClass.data(), p.w2, p.h2, scratch.data());
    benchmark::DoNotOptimize(coarse.data());
  }
}
BENCHMARK(BM_EstimateHalfDirections);

void BM_DirectionDifference(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane out(p.fine.size());
  for (auto _ : state) {
    kiv::DirectionDifference(out.data(), p.fine.data(), p.coarse.data(), p.w2, p.h2);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DirectionDifference);

void BM_SmoothStrength(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane direction = p.fine, strength = p.meanStrength;
  std::vector<uint64_t> scratch(kiv::SmoothStrengthScratchSize(p.w2, p.h2, 5) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(strength.data(), p.meanStrength.data(), strength.size());
    kiv::SmoothStrength(direction.data(), strength.data(), p.w2, p.h2, 5, scratch.data());
    benchmark::DoNotOptimize(strength.data());
  }
}
BENCHMARK(BM_SmoothStrength);

void BM_ScoreBlockContrast(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane contrast(p.contrast.size()), foreground(p.contrast.size());
  std::vector<uint64_t> scratch(kiv::ScoreBlockContrastScratchSize(p.bw, p.bh) / 8 + 1);
  for (auto _ : state) {
    kiv::ScoreBlockContrast(p.work.data(), p.w, p.h, contrast.data(), foreground.data(), p.bw, p.bh,
                            8, scratch.data());
    benchmark::DoNotOptimize(contrast.data());
  }
}
BENCHMARK(BM_ScoreBlockContrast);

void BM_ScoreBlockClarity(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane clarity(p.clarity.size()), foreground(p.clarity.size(), 255);
  for (auto _ : state) {
    kiv::ScoreBlockClarity(p.meanStrength.data(), p.w2, p.h2, clarity.data(), foreground.data(),
                           p.bw, p.bh, 8);
    benchmark::DoNotOptimize(clarity.data());
  }
}
BENCHMARK(BM_ScoreBlockClarity);

void BM_CleanBlockMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane plane(p.blockCandidates.size());
  for (auto _ : state) {
    std::memcpy(plane.data(), p.blockCandidates.data(), plane.size());
    kiv::CleanBlockMask(plane.data(), p.bw, p.bh);
    benchmark::DoNotOptimize(plane.data());
  }
}
BENCHMARK(BM_CleanBlockMask);

void BM_BridgeRowGaps(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane plane(p.blockCandidates.size());
  for (auto _ : state) {
    std::memcpy(plane.data(), p.blockCandidates.data(), plane.size());
    kiv::BridgeRowGaps(plane.data(), p.bw, p.bh);
    benchmark::DoNotOptimize(plane.data());
  }
}
BENCHMARK(BM_BridgeRowGaps);

void BM_ErodeBlockMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane plane(p.blockCandidates.size());
  std::vector<uint64_t> scratch(kiv::ErodeBlockMaskScratchSize(p.bw, p.bh) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(plane.data(), p.blockCandidates.data(), plane.size());
    kiv::ErodeBlockMask(plane.data(), p.bw, p.bh, scratch.data());
    benchmark::DoNotOptimize(plane.data());
  }
}
BENCHMARK(BM_ErodeBlockMask);

void BM_BuildForegroundMask(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane contrast(p.contrast.size()), clarity(p.contrast.size()), foreground(p.contrast.size()),
      mask(p.work.size());
  std::vector<uint64_t> scratch(kiv::BuildForegroundMaskScratchSize(p.w, p.h, p.bw, p.bh) / 8 + 1);
  for (auto _ : state) {
    kiv::BuildForegroundMask(p.work.data(), p.w, p.h, p.meanStrength.data(), p.w2, p.h2,
                             p.fineFull.data(), contrast.data(), clarity.data(), foreground.data(),
                             p.bw, p.bh, 8, mask.data(), scratch.data());
    benchmark::DoNotOptimize(mask.data());
  }
}
BENCHMARK(BM_BuildForegroundMask);

void BM_ReduceDirectionsToBlocks(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane block(p.blockFine.size());
  for (auto _ : state) {
    kiv::ReduceDirectionsToBlocks(p.w2, p.h2, p.bw, p.bh, p.fine.data(), block.data());
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_ReduceDirectionsToBlocks);

void BM_SmoothBlockDirections(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane block(p.blockFine.size());
  std::vector<uint64_t> scratch(kiv::SmoothBlockDirectionsScratchSize(p.bw, p.bh) / 8 + 1);
  for (auto _ : state) {
    std::memcpy(block.data(), p.blockFine.data(), block.size());
    kiv::SmoothBlockDirections(block.data(), p.bw, p.bh, 1, scratch.data());
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_SmoothBlockDirections);

void BM_QuantizeDirectionSectors(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  const Planes& p = *planes;
  Plane block(p.blockCoarse.size());
  for (auto _ : state) {
    std::memcpy(block.data(), p.blockCoarse.data(), block.size());
    kiv::QuantizeDirectionSectors(p.bw, p.bh, block.data());
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_QuantizeDirectionSectors);

// All foundation stages one after another, as the estimator runs them (plus the driver's few
// cell-wise steps between them).
void BM_FoundationStages(benchmark::State& state) {
  const Planes* planes = ProbeOrSkip(state);
  if (planes == nullptr) return;
  Planes q = *planes;
  for (auto _ : state) {
    RunStages(q);
    // The differences that the direction estimation computes internally, for its benchmark.
    q.differences.resize(4 * q.halfClass.size());
    kiv::MeasureDirectionalDifferences(q.work.data(), q.w, q.differences.data(), q.w2, q.h2,
                                       q.halfClass.data());
    benchmark::DoNotOptimize(q.blockCoarse.data());
  }
}
BENCHMARK(BM_FoundationStages);

// The same on the largest corpus image, a 1600 x 976 slap.
void BM_FoundationStages_Slap(benchmark::State& state) {
  static const Planes slap = Prepare("nbis-valid1.11-t14-04.nbis-decoded.pgm");
  if (!slap.ok) {
    state.SkipWithError("corpus image nbis-valid1.11-t14-04 absent");
    return;
  }
  Planes q = slap;
  for (auto _ : state) {
    RunStages(q);
    benchmark::DoNotOptimize(q.blockCoarse.data());
  }
}
BENCHMARK(BM_FoundationStages_Slap);

}  // namespace
