// kivfir quality's batch run: images per second when 64 synthetic 400 x 500 prints (eight
// seeds, written as PGM files to a temporary folder) are read and rated on 1, 2, 4 and 8
// threads; the counter speedup is the rate over that of the 1-thread run in the same process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "generate_sample.h"
#include "image_io.h"
#include "quality_batch.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// The files, written once; the folder goes at exit.
const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> paths;
    char pattern[] = "/tmp/kivfir-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return paths;
    const std::string folder = Folder() = pattern;
    for (int seed = 1; seed <= 8; ++seed) {
      kivsample::SampleImage s = kivsample::GenerateSample(400, 500, uint32_t(seed));
      kivfir::Image image;
      image.width = s.width;
      image.height = s.height;
      image.pixels = std::move(s.pixels);
      for (int copy = 0; copy < 8; ++copy) {
        const std::string path =
            folder + "/s" + std::to_string(seed) + "-" + std::to_string(copy) + ".pgm";
        std::string error;
        if (kivfir::WriteImage(path, image, kivfir::ImageFormat::kPgm, &error))
          paths.push_back(path);
      }
    }
    std::atexit([] { std::system(("rm -rf " + Folder()).c_str()); });
    return paths;
  }();
  return files;
}

void BM_QualityBatch(benchmark::State& state) {
  const std::vector<std::string>& files = Files();
  const int jobs = int(state.range(0));
  kivfir::RateOptions options;
  int failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kivfir::RateAll(files, options, jobs,
                    [&](const kivfir::QualityResult& r) { failed += r.error.empty() ? 0 : 1; });
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed != 0) state.SkipWithError("some images failed");
  const double images = double(state.iterations()) * double(files.size());
  state.SetItemsProcessed(int64_t(images));
  // The speed-up over the one-thread run of this process, which runs first.
  static double oneThread = 0;
  const double rate = images / std::max(seconds, 1e-9);
  if (jobs == 1) oneThread = rate;
  if (oneThread > 0) state.counters["speedup"] = rate / oneThread;
}
BENCHMARK(BM_QualityBatch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
