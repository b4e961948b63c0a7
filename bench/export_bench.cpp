// WSQ encode and decode of a 500 x 500-class print, and a V1 export of 10 images (two fingers of
// five views), uncompressed and WSQ.
#include <benchmark/benchmark.h>

#include <vector>

#include "KivExportRawToISO.h"
#include "bench_images.h"
#include "wsq/wsq_adapter.h"

namespace kivbench {
namespace {

bool Card(Grey* image) { return LoadCorpus("nbis-valid1.1-t4-01.nbis-decoded", image); }

void BM_WsqEncode(benchmark::State& state) {
  Grey image;
  if (!Card(&image)) return state.SkipWithError("no corpus");
  std::vector<uint8_t> stream(image.pixels.size());
  int32_t length = 0;
  for (auto _ : state) {
    kiv::WsqEncodeImage(stream.data(), 0.75f, image.pixels.data(), image.width, image.height,
                        &length);
    benchmark::DoNotOptimize(length);
  }
  state.counters["stream_bytes"] = length;
}

void BM_WsqDecode(benchmark::State& state) {
  Grey image;
  if (!Card(&image)) return state.SkipWithError("no corpus");
  std::vector<uint8_t> stream(image.pixels.size()), decoded(image.pixels.size());
  int32_t length = 0, w = 0, h = 0;
  if (kiv::WsqEncodeImage(stream.data(), 0.75f, image.pixels.data(), image.width, image.height,
                          &length) != 0)
    return state.SkipWithError("WSQ encoder failed");
  for (auto _ : state) {
    kiv::WsqDecodeImage(decoded.data(), decoded.size(), stream.data(), size_t(length), &w, &h);
    benchmark::DoNotOptimize(decoded.data());
  }
}

void BM_ExportTenImages(benchmark::State& state) {
  const uint8_t compression = uint8_t(state.range(0));
  Grey probe;
  if (!LoadCorpus("sourceafis-probe", &probe)) return state.SkipWithError("no corpus");
  std::vector<ExportRawSample> samples(10);
  for (auto& s : samples) s.pixels = probe.pixels.data();
  ExportRawFinger fingers[2] = {};
  fingers[0].fingerPosition = 2;
  fingers[0].samples = &samples[0];
  fingers[1].fingerPosition = 3;
  fingers[1].samples = &samples[5];
  ExportRawSet set{};
  set.fingerCount = 2;
  set.samplesPerFinger = 5;
  set.width = probe.width;
  set.height = probe.height;
  set.fingers = fingers;
  uint32_t length = 0;
  for (auto _ : state) {
    uint8_t* record = nullptr;
    if (VeltAPI_ExportRawToISOV1(&set, &record, &length, 0, compression) != kResultOk)
      return state.SkipWithError("export failed");
    VeltAPI_FreeExportISOData(record);
  }
  state.counters["record_bytes"] = length;
}

BENCHMARK(BM_WsqEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsqDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTenImages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivbench
