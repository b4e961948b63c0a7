// Fuzzes the WSQ decoder and the size probe with arbitrary bytes: a negative code or an image
// whose size the probe reported, never a crash, a read past the input or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/allocation.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/wsq_adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const long before = kiv::LiveAllocations();
  int32_t pw = 0;
  int32_t ph = 0;
  const bool probed = kiv::WsqProbeSize(data, size, &pw, &ph) == 0;
  uint8_t* pixels = nullptr;
  int w = 0;
  int h = 0;
  // Images up to 4 Mpixels (the most the decoder takes from any stream) of the usual filters,
  // fewer of longer ones, counted as the import counts them: a pixel of filters of 255 taps
  // decodes some 80 times slower under the sanitizers, and every input must decode well within
  // the timeout.
  kiv::WsqStreamShape shape;
  const int taps = kiv::WsqMeasureStream(data, size, &shape) == kiv::kOk ? shape.filterTaps : 510;
  const size_t limit = (size_t(1) << 22) / kiv::WsqDecodeCost(1, 1, taps);
  const int32_t rc = kiv::WsqDecode(data, size, limit, &pixels, &w, &h);
  if (rc == 0) {
    if (!probed || w != pw || h != ph || pixels == nullptr) std::abort();
    // Every pixel read, in a way the compiler keeps.
    uint8_t folded = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) folded = uint8_t(folded * 31 + pixels[i]);
    volatile uint8_t sink = folded;
    (void)sink;
    kiv::WsqRelease(pixels);
  } else if (rc > 0 || pixels != nullptr) {
    std::abort();
  }
  if (kiv::LiveAllocations() != before) std::abort();
  return 0;
}
