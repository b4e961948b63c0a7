// The WSQ codec: 8-bit grey images to and from WSQ streams in memory. Every call keeps its
// state to itself (no shared mutable state), takes all memory from the library's allocation
// point and returns a status (support/status.h); it never throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/status.h"

namespace kiv {

// Compresses width x height pixels at bitrate bits per pixel. On success *stream holds a buffer
// of *streamLength bytes (at most width x height) that the caller releases with WsqRelease.
// Sizes from kWsqMinimumEncodeSize up to 65535 in each direction are accepted. Fails, handing
// nothing over, when the stream would be longer than width x height bytes.
Status WsqEncode(const uint8_t* pixels, int width, int height, double bitrate, uint8_t** stream,
                 size_t* streamLength);

// WsqEncode into the caller's destination of capacity bytes: on success the stream is its first
// *streamLength bytes. Fails as WsqEncode does, and with kWsqStreamTooLong when the stream is
// longer than capacity; on any failure destination and *streamLength are left as they were.
Status WsqEncodeInto(const uint8_t* pixels, int width, int height, double bitrate,
                     uint8_t* destination, size_t capacity, size_t* streamLength);

// Decompresses a stream of length bytes. On success *pixels holds width x height bytes that the
// caller releases with WsqRelease. Fails before allocating anything for the image when the
// frame holds more than pixelLimit pixels or is implausible for the stream's length.
Status WsqDecode(const uint8_t* stream, size_t length, size_t pixelLimit, uint8_t** pixels,
                 int* width, int* height);

// Decompresses a stream of length bytes into destination, which holds destinationSize bytes:
// on success the first width x height bytes are the image. Fails, with the code WsqCheckFrame
// gives, when the frame does not fit destinationSize. The image is written only once the whole
// stream has decoded: on any failure destination is left as it was.
Status WsqDecodeInto(const uint8_t* stream, size_t length, uint8_t* destination,
                     size_t destinationSize, int* width, int* height);

// Reads the stream up to and including its frame header exactly as the decoder does and makes
// every check the decoder makes on the frame before it allocates anything: a frame of at least
// 1 x 1, of no more than pixelLimit pixels, plausible for the stream's length. 0 and the
// frame's size, or the decoder's code. Allocates nothing, so a caller can size a destination
// from the frame only once the decoder would take it.
Status WsqCheckFrame(const uint8_t* stream, size_t length, uint64_t pixelLimit, int* width,
                     int* height);

// Width and height from the frame header, skipping the table and comment segments before it,
// with the marker and frame-header readers of the decoder.
Status WsqReadFrameSize(const uint8_t* stream, size_t length, int* width, int* height);

// Releases a buffer handed over by WsqEncode or WsqDecode; null is ignored.
void WsqRelease(void* buffer);

// The decoder's guard against frame headers that promise far more than the stream holds: a
// frame of W x H pixels is decoded only when W x H <= 2^22 + 1024 x (stream length). Up to
// 4 Mpixels any stream qualifies; beyond, the stream must carry at least one byte per 1024
// pixels (0.008 bits per pixel, a hundredth of the usual rate). The encoder refuses to write a
// stream that breaks this rule.
bool WsqFramePlausible(int width, int height, size_t streamLength);

}  // namespace kiv
