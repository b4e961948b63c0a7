// Measures a WSQ stream inside a record view: from its start-of-image marker through the first
// end-of-image marker. Looks at raw byte pairs (it does not walk the marker segments), never past
// the bytes available, and gives up when no end-of-image marker completes within the scan limit.
// Touches no shared state.
#include <cstring>

#include "wsq/wsq_adapter.h"

namespace kiv {

Status WsqStreamLength(const uint8_t* stream, size_t available, int32_t* length) {
  if (stream == nullptr || available < 2 || stream[0] != 0xFF || stream[1] != 0xA0) {
    return kWsqNoStartOfImage;
  }
  // The last pair looked at ends at offset end - 1.
  const size_t end = available < kWsqScanLimit ? available : kWsqScanLimit;
  size_t at = 2;
  while (at + 1 < end) {
    const void* found = std::memchr(stream + at, 0xFF, end - 1 - at);
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - stream);
    if (stream[at + 1] == 0xA1) {
      if (length != nullptr) *length = static_cast<int32_t>(at + 2);
      return kOk;
    }
    ++at;
  }
  return kWsqNoEndOfImage;
}

}  // namespace kiv
