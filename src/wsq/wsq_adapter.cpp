// Encode, decode and probe through the WSQ codec. Placeholder until the codec lands: every
// operation fails with a negative code, so WSQ views fail to import and WSQ exports fail.
#include "wsq/wsq_adapter.h"

namespace kiv {

int32_t WsqEncodeImage(uint8_t*, float, const uint8_t*, int32_t, int32_t, int32_t, int32_t*) {
  return -2;
}

int32_t WsqDecodeImage(uint8_t*, size_t, const uint8_t*, size_t, int32_t*, int32_t*) {
  return -2;
}

int32_t WsqProbeSize(const uint8_t*, size_t, int32_t*, int32_t*) { return -2; }

}  // namespace kiv
