// The plausibility rule that binds the decoder's allocation to the stream's length, and the
// release of buffers the codec hands over.
#include "support/allocation.h"
#include "wsq/codec/wsq_codec.h"

namespace kiv {

bool WsqFramePlausible(int width, int height, size_t streamLength) {
  if (width <= 0 || height <= 0) return false;
  uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (uint64_t(streamLength) >= (uint64_t(1) << 40)) return true;
  uint64_t allowed = (uint64_t(1) << 22) + 1024u * uint64_t(streamLength);
  return pixels <= allowed;
}

void WsqRelease(void* buffer) { Release(buffer); }

}  // namespace kiv
