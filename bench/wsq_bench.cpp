// Encode and decode speed of the WSQ codec, in megapixels per second, on a 388 x 374 corpus
// image and on the largest corpus image (skipped when the corpus is absent); and the decoder's
// peak heap memory per decoded pixel (the output image included, and beyond it) on a corpus
// stream and on two flat frames of 100 Mpixels that a host could be handed: one whose bin
// widths are all zero (no coded data at all) and one whose every subband is coded as runs of
// zeros. Peak memory is counted by wrapping the C library's allocator (glibc only; elsewhere the
// memory counters are absent).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "wsq/codec/byte_stream.h"
#include "wsq/codec/filter_bank.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/write_segments.h"
#include "wsq/codec/wsq_codec.h"

#if defined(__GLIBC__)
#include <malloc.h>

// Heap bytes taken while a measurement runs on this thread, and their peak.
namespace {
thread_local bool measuring = false;
thread_local long long heapNow = 0;
thread_local long long heapPeak = 0;
void Count(void* p, int sign) {
  if (!measuring || p == nullptr) return;
  heapNow += sign * static_cast<long long>(malloc_usable_size(p));
  heapPeak = std::max(heapPeak, heapNow);
}
}  // namespace

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  Count(p, 1);
  return p;
}
extern "C" void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  Count(p, 1);
  return p;
}
extern "C" void* realloc(void* old, size_t size) {
  Count(old, -1);
  void* p = __libc_realloc(old, size);
  Count(p != nullptr ? p : old, 1);
  return p;
}
extern "C" void free(void* p) {
  Count(p, -1);
  __libc_free(p);
}
#define KIV_BENCH_COUNTS_HEAP 1
#endif

namespace {

// Runs decode once with the heap counted; the peak bytes it took above what it started with.
template <typename F>
long long PeakHeapOf(F decode) {
#if defined(KIV_BENCH_COUNTS_HEAP)
  heapNow = 0;
  heapPeak = 0;
  measuring = true;
  decode();
  measuring = false;
  return heapPeak;
#else
  decode();
  return -1;
#endif
}

// Decodes the stream once and releases the image; its pixel count, or 0 on failure.
size_t DecodeOnce(const uint8_t* stream, size_t length) {
  uint8_t* image = nullptr;
  int w = 0;
  int h = 0;
  if (kiv::WsqDecode(stream, length, SIZE_MAX, &image, &w, &h) != 0) return 0;
  benchmark::DoNotOptimize(image);
  kiv::WsqRelease(image);
  return size_t(w) * size_t(h);
}

void ReportPeak(benchmark::State& state, long long peak, size_t pixels) {
  if (peak < 0) return;
  state.counters["peak B/px"] = double(peak) / double(pixels);
  state.counters["beyond output B/px"] = double(peak) / double(pixels) - 1.0;
}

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
    int32_t rc =
        kiv::WsqEncode(image.pixels.data(), image.width, image.height, 0.75, &stream, &length);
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
  ReportPeak(state, PeakHeapOf([&] { DecodeOnce(stream, length); }), image.pixels.size());
  kiv::WsqRelease(stream);
  state.counters["Mpx/s"] = benchmark::Counter(
      double(image.pixels.size()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A stream as read from a file: decode speed and memory.
void DecodeFile(benchmark::State& state, const char* name) {
  std::vector<uint8_t> stream;
  FILE* f = std::fopen((std::string(KIV_SHARED_DIR) + "/corpus/" + name).c_str(), "rb");
  if (f == nullptr) {
    state.SkipWithError("corpus stream absent");
    return;
  }
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) stream.push_back(uint8_t(c));
  std::fclose(f);
  size_t pixels = 0;
  for (auto _ : state) {
    pixels = DecodeOnce(stream.data(), stream.size());
    if (pixels == 0) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  ReportPeak(state, PeakHeapOf([&] { DecodeOnce(stream.data(), stream.size()); }), pixels);
  state.counters["Mpx/s"] = benchmark::Counter(double(pixels) * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Bits into bytes, most significant first, with an FF byte followed by a stuffed 00.
struct BitPacker {
  std::vector<uint8_t>* out;
  uint32_t bits = 0;
  int count = 0;
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      bits = (bits << 1) | ((value >> i) & 1);
      if (++count == 8) Flush();
    }
  }
  void Flush() {
    out->push_back(uint8_t(bits));
    if (uint8_t(bits) == 0xFF) out->push_back(0x00);
    bits = 0;
    count = 0;
  }
  void Pad() {
    while (count != 0) Put(1, 1);
  }
};

// A flat width x height frame (every pixel 128) under the FBI filters: with coded set, every
// subband has a bin width of 1 and is coded, in one block, as runs of 65535 zeros; otherwise
// every bin width is 0 and there is no block. Comments pad it to the length the decoder asks of
// a frame that size.
std::vector<uint8_t> FlatFrame(int width, int height, bool coded) {
  std::vector<uint8_t> s(4096);
  kiv::ByteWriter writer{s.data(), s.size()};
  kiv::WriteMarker(&writer, 0xA0);
  kiv::WriteTransformTable(&writer, kiv::FbiTransformTable());
  double widths[64] = {};
  double zeros[64] = {};
  for (int k = 0; k < 60 && coded; ++k) widths[k] = 1.0;
  kiv::WriteQuantizationTable(&writer, widths, zeros);
  kiv::WsqFrameHeader frame;
  frame.width = width;
  frame.height = height;
  frame.shift = 128.0;
  frame.scale = 1.0;
  kiv::WriteFrameHeader(&writer, frame);
  if (coded) {
    kiv::WsqHuffmanTable table;
    table.defined = true;
    table.counts[1] = 1;  // one code, "0": a run of zeros, length in 16 bits
    table.values[0] = 106;
    table.valueCount = 1;
    kiv::WriteHuffmanTable(&writer, 0, table);
    kiv::WriteBlockHeader(&writer, 0);
  }
  s.resize(writer.position);
  if (coded) {
    kiv::WsqGeometry geometry;
    kiv::ComputeSubbandGeometry(width, height, &geometry);
    BitPacker packer{&s};
    for (size_t left = kiv::CodableCoefficientCount(geometry); left > 0;) {
      const size_t run = std::min<size_t>(left, 65535);
      packer.Put(0, 1);
      packer.Put(uint32_t(run), 16);
      left -= run;
    }
    packer.Pad();
  }
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  const uint64_t needed = pixels > (1u << 22) ? (pixels - (1u << 22) + 1023) / 1024 : 0;
  while (s.size() + 2 < needed) {
    const size_t chunk = std::min<uint64_t>(needed - s.size(), 60000);
    s.insert(s.end(), {0xFF, 0xA8, uint8_t((chunk + 2) >> 8), uint8_t(chunk + 2)});
    s.insert(s.end(), chunk, 0x41);
  }
  s.insert(s.end(), {0xFF, 0xA1});
  return s;
}

void DecodeFlat(benchmark::State& state, bool coded) {
  const int side = 10000;
  const std::vector<uint8_t> stream = FlatFrame(side, side, coded);
  const size_t pixels = size_t(side) * size_t(side);
  for (auto _ : state) {
    if (DecodeOnce(stream.data(), stream.size()) != pixels) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  ReportPeak(state, PeakHeapOf([&] { DecodeOnce(stream.data(), stream.size()); }), pixels);
  state.counters["stream bytes"] = double(stream.size());
  state.counters["Mpx/s"] = benchmark::Counter(double(pixels) * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Encode, probe_388x374, kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, probe_388x374, kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, slap_1600x976, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, slap_1600x976, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeFile, corpus_1600x976, "nbis-valid1.11-t14-04.wsq")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeFlat, flat_100Mpx_no_coded_data, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(DecodeFlat, flat_100Mpx_zero_runs, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
