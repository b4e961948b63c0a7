// The cost of decoding a WSQ frame in pixels of the usual 9/7 filters (see wsq_adapter.h). Reads
// and writes nothing but its arguments.
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

// Taps (low + high) that one pixel's count covers: the usual 9/7 filters count 1 per pixel.
constexpr int kTapsPerCount = 16;

}  // namespace

uint64_t WsqDecodeCost(int32_t width, int32_t height, int filterTaps) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t counts =
      filterTaps <= kTapsPerCount
          ? 1
          : (static_cast<uint64_t>(filterTaps) + kTapsPerCount - 1) / kTapsPerCount;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * counts;
}

}  // namespace kiv
