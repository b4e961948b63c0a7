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
  // Images up to 4 Mpixels, the most the decoder takes from any stream.
  const int32_t rc = kiv::WsqDecode(data, size, size_t(1) << 22, &pixels, &w, &h);
  if (rc == 0) {
    if (!probed || w != pw || h != ph || pixels == nullptr) std::abort();
    unsigned sum = pixels[0] + pixels[size_t(w) * size_t(h) - 1];
    (void)sum;
    kiv::WsqRelease(pixels);
  } else if (rc > 0 || pixels != nullptr) {
    std::abort();
  }
  if (kiv::LiveAllocations() != before) std::abort();
  return 0;
}
