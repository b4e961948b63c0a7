// Encode and decode speed of the WSQ codec, in megapixels per second, on a 388 x 374 corpus
// image and on the largest corpus image (skipped when the corpus is absent).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wsq/codec/wsq_codec.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

bool ReadPgm(const std::string& path, Image* image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int w = 0;
  int h = 0;
  int maxval = 0;
  bool ok = std::fscanf(f, "P5 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0;
  if (ok) {
    std::fgetc(f);
    image->width = w;
    image->height = h;
    image->pixels.resize(size_t(w) * size_t(h));
    ok = std::fread(image->pixels.data(), 1, image->pixels.size(), f) == image->pixels.size();
  }
  std::fclose(f);
  return ok;
}

const char* kSmall = "sourceafis-probe.pgm";                    // 388 x 374
const char* kLarge = "nbis-valid1.11-t14-04.nbis-decoded.pgm";  // 1600 x 976, the largest

bool Load(const char* name, Image* image) {
  return ReadPgm(std::string(KIV_SHARED_DIR) + "/corpus/" + name, image);
}

void Encode(benchmark::State& state, const char* name) {
  Image image;
  if (!Load(name, &image)) {
    state.SkipWithError("corpus image absent");
    return;
  }
  for (auto _ : state) {
    uint8_t* stream = nullptr;
    size_t length = 0;
    int32_t rc = kiv::WsqEncode(image.pixels.data(), image.width, image.height, 0.75, &stream,
                                &length);
    if (rc != 0) {
      state.SkipWithError("encode failed");
      return;
    }
    benchmark::DoNotOptimize(stream);
    kiv::WsqRelease(stream);
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(image.pixels.size()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Decode(benchmark::State& state, const char* name) {
  Image image;
  if (!Load(name, &image)) {
    state.SkipWithError("corpus image absent");
    return;
  }
  uint8_t* stream = nullptr;
  size_t length = 0;
  if (kiv::WsqEncode(image.pixels.data(), image.width, image.height, 0.75, &stream, &length) != 0) {
    state.SkipWithError("encode failed");
    return;
  }
  for (auto _ : state) {
    uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    int32_t rc = kiv::WsqDecode(stream, length, image.pixels.size(), &pixels, &w, &h);
    if (rc != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    kiv::WsqRelease(pixels);
  }
  kiv::WsqRelease(stream);
  state.counters["Mpx/s"] = benchmark::Counter(
      double(image.pixels.size()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Encode, probe_388x374, kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, probe_388x374, kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, slap_1600x976, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, slap_1600x976, kLarge)->Unit(benchmark::kMillisecond);

}  // namespace
