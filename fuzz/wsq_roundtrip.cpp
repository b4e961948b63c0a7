// Fuzzes encode-then-decode with small images made from the input: the first two bytes pick
// the width and height (17..80), the rest fill the pixels (repeated). Every encode either fails
// with a negative code or gives a stream of at most width x height bytes that probes, measures
// and decodes to an image of the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/allocation.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/wsq_adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 17 + data[0] % 64;
  const int height = 17 + data[1] % 64;
  std::vector<uint8_t> image(size_t(width) * size_t(height));
  for (size_t i = 0; i < image.size(); ++i) image[i] = data[2 + i % (size - 2)];
  const long before = kiv::LiveAllocations();
  uint8_t* stream = nullptr;
  size_t length = 0;
  int32_t rc = kiv::WsqEncode(image.data(), width, height, 0.75, &stream, &length);
  if (rc != 0) {
    if (rc > 0 || stream != nullptr) std::abort();
  } else {
    if (length > image.size()) std::abort();
    int32_t measured = 0;
    if (kiv::WsqStreamLength(stream, length, &measured) != 0 || size_t(measured) != length) std::abort();
    int32_t pw = 0;
    int32_t ph = 0;
    if (kiv::WsqProbeSize(stream, length, &pw, &ph) != 0 || pw != width || ph != height) std::abort();
    std::vector<uint8_t> decoded(image.size());
    int32_t w = 0;
    int32_t h = 0;
    if (kiv::WsqDecodeImage(decoded.data(), decoded.size(), stream, length, &w, &h) != 0) std::abort();
    if (w != width || h != height) std::abort();
    kiv::WsqRelease(stream);
  }
  if (kiv::LiveAllocations() != before) std::abort();
  return 0;
}
