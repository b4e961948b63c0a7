// Import of uncompressed records (parse, entry array, one copy per view) and the walk to the
// end of a WSQ stream over 1 MiB of coded data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "KivExportRawToISO.h"
#include "record/kiv_fir_ex.h"
#include "wsq/wsq_adapter.h"

namespace {

std::vector<uint8_t> RawRecord(uint8_t fingers, uint8_t views, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0x80);
  kiv::CKivFIREx record;
  record.Init(fingers, views);
  record.SetDefaults(0);
  for (int slot = 0; slot < fingers * views; ++slot) {
    record.AddView(static_cast<uint8_t>(slot), static_cast<uint16_t>(height), 1,
                   static_cast<uint8_t>(slot % views + 1), 50, 0, static_cast<uint16_t>(width),
                   static_cast<uint32_t>(pixels.size()), pixels.data());
  }
  std::vector<uint8_t> out(static_cast<size_t>(record.totalLength));
  record.Serialize(out.data());
  return out;
}

void BM_ImportRawRecord(benchmark::State& state) {
  const uint8_t fingers = static_cast<uint8_t>(state.range(0));
  const std::vector<uint8_t> bytes = RawRecord(fingers, 3, 400, 500);
  for (auto _ : state) {
    ImportRawSet set = {0, nullptr};
    const int32_t code =
        VeltAPI_ImportISOToRaw(bytes.data(), static_cast<uint32_t>(bytes.size()), &set);
    benchmark::DoNotOptimize(code);
    VeltAPI_FreeImportRawSet(&set);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ImportRawRecord)->Arg(1)->Arg(2);

void BM_WsqStreamLengthWholeWindow(benchmark::State& state) {
  std::vector<uint8_t> stream(size_t{1} << 20, 0x00);
  // A block header, then FF bytes every 64 bytes, as stuffed entropy-coded data has them, and
  // the end after 1 MiB.
  for (size_t i = 8; i < stream.size(); i += 64) stream[i] = 0xFF;
  const uint8_t start[] = {0xFF, 0xA0, 0xFF, 0xA3, 0x00, 0x03, 0x00};
  std::copy(start, start + sizeof start, stream.begin());
  stream[stream.size() - 2] = 0xFF;
  stream[stream.size() - 1] = 0xA1;
  for (auto _ : state) {
    int32_t length = 0;
    benchmark::DoNotOptimize(kiv::WsqStreamLength(stream.data(), stream.size(), &length));
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_WsqStreamLengthWholeWindow);

}  // namespace
