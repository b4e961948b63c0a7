// Encode, decode and probe through the codec of src/wsq/codec/. The encoder and the decoder
// write straight into the caller's memory.
#include "wsq/wsq_adapter.h"

#include <cstring>

#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

Status WsqEncodeImage(uint8_t* destination, float bitrate, const uint8_t* pixels, int32_t width,
                      int32_t height, int32_t* streamLength) {
  if (destination == nullptr || streamLength == nullptr) return kBadArgument;
  size_t length = 0;
  // The codec never writes more than width x height bytes, the size of destination.
  const size_t capacity = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
  Status rc = WsqEncodeInto(pixels, width, height, double(bitrate), destination, capacity, &length);
  if (rc != kOk) return rc;
  *streamLength = int32_t(length);
  return kOk;
}

Status WsqDecodeImage(uint8_t* destination, size_t destinationSize, const uint8_t* stream,
                      size_t streamLength, int32_t* width, int32_t* height) {
  if (destination == nullptr || width == nullptr || height == nullptr) return kBadArgument;
  int w = 0;
  int h = 0;
  Status rc = WsqDecodeInto(stream, streamLength, destination, destinationSize, &w, &h);
  if (rc != kOk) return rc;
  *width = w;
  *height = h;
  return kOk;
}

Status WsqCheckImage(const uint8_t* stream, size_t length, uint64_t pixelLimit, int32_t* width,
                     int32_t* height) {
  int w = 0;
  int h = 0;
  Status rc = WsqCheckFrame(stream, length, pixelLimit, &w, &h);
  if (rc != kOk) return rc;
  *width = w;
  *height = h;
  return kOk;
}

Status WsqProbeSize(const uint8_t* stream, size_t length, int32_t* width, int32_t* height) {
  int w = 0;
  int h = 0;
  Status rc = WsqReadFrameSize(stream, length, &w, &h);
  if (rc != kOk) return rc;
  *width = w;
  *height = h;
  return kOk;
}

}  // namespace kiv
