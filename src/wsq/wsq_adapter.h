// The WSQ adapter: how the export and the import use the WSQ codec of src/wsq/codec/, and how
// WSQ streams inside record views are measured and probed. Every operation returns a status
// (support/status.h), the codec's passed up unchanged, and the callers carry it on as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include "support/status.h"

namespace kiv {

// Compresses width x height 8-bit pixels at bitrate bits per pixel (500 ppi, no comment) into
// destination, which holds width x height bytes. On success *streamLength is the stream's size.
// On failure (including a stream that would not fit) neither destination nor *streamLength is
// written.
Status WsqEncodeImage(uint8_t* destination, float bitrate, const uint8_t* pixels, int32_t width,
                      int32_t height, int32_t* streamLength);

// Decodes a stream of streamLength bytes into destination, which holds destinationSize bytes,
// and reports the frame's width and height. Fails, writing nothing, when the image would not fit
// destinationSize, and writes nothing on any other failure either.
Status WsqDecodeImage(uint8_t* destination, size_t destinationSize, const uint8_t* stream,
                      size_t streamLength, int32_t* width, int32_t* height);

// Length of the stream from its start-of-image marker through its end-of-image marker, found by
// walking its marker segments as the decoder reads them (wsq_stream_length.cpp), within the
// available bytes and no further than INT32_MAX. kWsqNoStartOfImage or kWsqNoEndOfImage, with
// *length not written, when there is no such stream.
Status WsqStreamLength(const uint8_t* stream, size_t available, int32_t* length);

// A WSQ stream inside a view as the walk over its segments found it.
struct WsqStreamShape {
  int32_t length = 0;  // from the start-of-image marker through the end-of-image marker
  // Taps of the longest pair of filters any of its transform tables names (low + high; 16 for
  // the usual 9/7 filters), 0 when it names none, and 2 x 255 when the stream could not be
  // walked and its end was found by the first FF A1 pair.
  int filterTaps = 0;
};

// WsqStreamLength with the filters' taps: the same status, and *shape written only on success.
Status WsqMeasureStream(const uint8_t* stream, size_t available, WsqStreamShape* shape);

// What decoding a frame of width x height costs, in pixels of the usual 9/7 filters: the
// synthesis's time per pixel grows with the filters' taps, so each pixel counts
// ceil(filterTaps / 16) times (1 for 9/7 filters, up to 32 for two of 255 taps), which bounds
// the time of a decode, and its memory beside the image, by the same count.
uint64_t WsqDecodeCost(int32_t width, int32_t height, int filterTaps);

// Every check the decoder makes on the frame before it allocates anything (see WsqCheckFrame):
// 0 and the frame's width and height when the decoder would take the frame, with no more than
// pixelLimit pixels. Allocates nothing: a buffer sized from the frame comes after this.
Status WsqCheckImage(const uint8_t* stream, size_t length, uint64_t pixelLimit, int32_t* width,
                     int32_t* height);

// Width and height from the stream's frame header, skipping the table and comment segments
// before it; reads no more than length bytes.
Status WsqProbeSize(const uint8_t* stream, size_t length, int32_t* width, int32_t* height);

}  // namespace kiv
