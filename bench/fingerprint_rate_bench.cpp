// The second library's rating (KivFp_RateImage: the estimate with its findings gathered through
// the observer) beside the plain estimate of estimate_bench.cpp, on the same corpus prints, and
// with padded rows (one copy of the image first).
#include <benchmark/benchmark.h>

#include <vector>

#include "KivFingerprint.h"
#include "bench_images.h"

namespace kivbench {
namespace {

void RateCorpus(benchmark::State& state, const char* name, uint32_t padding) {
  Grey image;
  if (!LoadCorpus(name, &image)) {
    state.SkipWithError("no corpus");
    return;
  }
  const uint32_t stride = uint32_t(image.width) + padding;
  std::vector<uint8_t> rows(size_t(stride) * image.height);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(&image.pixels[size_t(y) * image.width], image.width, &rows[size_t(y) * stride]);
  std::vector<KivFp_Minutia> minutiae(KIVFP_MAX_MINUTIAE);
  KivFp_SingularPoint points[KIVFP_MAX_SINGULAR_POINTS];
  KivFp_Features features{sizeof features, KIVFP_MAX_MINUTIAE, minutiae.data(),
                          KIVFP_MAX_SINGULAR_POINTS, points};
  KivFp_Rating rating{};
  rating.structSize = sizeof rating;
  for (auto _ : state) {
    KivFp_RateImage(rows.data(), uint32_t(image.width), uint32_t(image.height), stride, &rating,
                    &features);
    benchmark::DoNotOptimize(rating.score);
  }
  state.counters["quality"] = rating.score;
  state.counters["pixels"] = double(image.width) * image.height;
}

BENCHMARK_CAPTURE(RateCorpus, print_388x374, "sourceafis-probe", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateCorpus, finger_784x1133, "nbis-valid1.14-t4-01.nbis-decoded", 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateCorpus, slap_1600x976, "nbis-valid1.11-t14-04.nbis-decoded", 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RateCorpus, print_388x374_padded, "sourceafis-probe", 12)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivbench
