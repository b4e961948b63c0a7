// What the library's floating-point state costs a call: entering and leaving the state alone,
// and the lightest guarded call (reading a stream's frame size), to set against the codec's and
// the estimator's benchmarks in the same run (Encode/probe, EstimateCorpus/print).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_images.h"
#include "support/floating_point_state.h"
#include "wsq/codec/wsq_codec.h"

namespace {

void BM_FloatingPointStateEnterLeave(benchmark::State& state) {
  for (auto _ : state) {
    kiv::LibraryFloatingPoint floatingPoint;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloatingPointStateEnterLeave);

void BM_ReadFrameSizeProbe(benchmark::State& state) {
  kivbench::Grey image;
  if (!kivbench::LoadCorpus("sourceafis-probe", &image)) {
    state.SkipWithError("no corpus");
    return;
  }
  uint8_t* stream = nullptr;
  size_t length = 0;
  kiv::WsqEncode(image.pixels.data(), image.width, image.height, 0.75, &stream, &length);
  for (auto _ : state) {
    int width = 0, height = 0;
    benchmark::DoNotOptimize(kiv::WsqReadFrameSize(stream, length, &width, &height));
  }
  kiv::WsqRelease(stream);
}
BENCHMARK(BM_ReadFrameSizeProbe);

}  // namespace
