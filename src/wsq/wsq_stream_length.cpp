// Measures a WSQ stream inside a record view: from its start-of-image marker through its
// end-of-image marker, never past the bytes available. Touches no shared state.
//
// The stream is walked as the decoder reads it: every segment after a marker by its length
// field (the transform table by its tap counts, as the decoder reads it), and the coded data
// after a block header up to the first marker that is neither a stuffed FF 00 nor a restart
// marker; the end-of-image marker met on that walk ends the stream. So the bytes FF A1 inside a
// table, a frame header or a comment (a bin width of 6.5441, a height of 41216) are not taken
// for the end. A stream the walk cannot follow (a marker the decoder does not know, a segment
// running past the bytes, fill bytes before a marker) is measured by the first FF A1 pair after
// the start marker instead, as every stream was once measured; whether it decodes is then the
// decoder's to say. The only bound is the bytes available and the 32-bit length reported. The
// walk also notes the longest filters the transform tables name, which the decoder's time per
// pixel grows with; for a stream it could not walk, the longest any table can name.
#include <cstdint>
#include <cstring>

#include "support/floating_point_state.h"
#include "wsq/codec/byte_stream.h"
#include "wsq/codec/read_segments.h"
#include "wsq/codec/wsq_types.h"
#include "wsq/wsq_adapter.h"

namespace kiv {
namespace {

// Offset just past the coded data that starts at `at`: the offset of the first marker that
// ends a block, or `end` when none comes before it.
size_t SkipCodedData(const uint8_t* stream, size_t at, size_t end) {
  while (at < end) {
    const void* found = std::memchr(stream + at, kWsqMarkerPrefix, end - at);
    if (found == nullptr) return end;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - stream);
    if (at + 1 >= end) return end;
    const uint8_t next = stream[at + 1];
    if (next != 0x00 && (next < kWsqRst0 || next > kWsqRst7)) return at;
    at += 2;
  }
  return end;
}

// The walk over the marker segments of stream[0, end): kOk, the offset after the end-of-image
// marker and the most taps (low + high) of any transform table met, or the failure that stopped
// it.
Status WalkSegments(const uint8_t* stream, size_t end, size_t* length, int* filterTaps) {
  ByteReader reader{stream, end};
  uint8_t marker = 0;
  Status rc = ReadMarker(&reader, &marker);
  if (rc != kOk) return rc;
  if (marker != kWsqSoi) return kWsqNoStartOfImage;
  for (;;) {
    rc = ReadMarker(&reader, &marker);
    if (rc != kOk) return rc;
    switch (marker) {
      case kWsqEoi:
        *length = reader.position;
        return kOk;
      case kWsqDtt: {
        // The decoder reads the taps by the counts the filter lengths give, whatever the
        // segment's length field says: the walk goes where the decoder goes.
        LibraryFloatingPoint floatingPoint;  // the taps are read as numbers on the way
        WsqTransformTable table;
        rc = ReadTransformTable(&reader, &table);
        const int taps = table.lowLength + table.highLength;
        if (rc == kOk && taps > *filterTaps) *filterTaps = taps;
        break;
      }
      case kWsqSof:
      case kWsqDqt:
      case kWsqDht:
      case kWsqDri:
      case kWsqCom:
        rc = SkipSegment(&reader);
        break;
      case kWsqSob:
        rc = SkipSegment(&reader);
        if (rc == kOk) reader.position = SkipCodedData(stream, reader.position, end);
        break;
      default:
        return kWsqBadMarker;
    }
    if (rc != kOk) return rc;
  }
}

// The first FF A1 pair after the start marker, in stream[0, end).
Status ScanForEndMarker(const uint8_t* stream, size_t end, size_t* length) {
  size_t at = 2;
  while (at + 1 < end) {
    const void* found = std::memchr(stream + at, kWsqMarkerPrefix, end - 1 - at);
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - stream);
    if (stream[at + 1] == kWsqEoi) {
      *length = at + 2;
      return kOk;
    }
    ++at;
  }
  return kWsqNoEndOfImage;
}

}  // namespace

Status WsqMeasureStream(const uint8_t* stream, size_t available, WsqStreamShape* shape) {
  if (stream == nullptr || available < 2 || stream[0] != kWsqMarkerPrefix || stream[1] != kWsqSoi) {
    return kWsqNoStartOfImage;
  }
  // The length is reported in 32 signed bits: a stream can end no further out.
  const size_t end = available < size_t{INT32_MAX} ? available : size_t{INT32_MAX};
  size_t found = 0;
  int filterTaps = 0;
  if (WalkSegments(stream, end, &found, &filterTaps) != kOk) {
    // Nothing is known of the filters the decoder may meet: the longest a table can name.
    filterTaps = 2 * kWsqMaxFilterTaps;
    if (ScanForEndMarker(stream, end, &found) != kOk) return kWsqNoEndOfImage;
  }
  shape->length = static_cast<int32_t>(found);
  shape->filterTaps = filterTaps;
  return kOk;
}

Status WsqStreamLength(const uint8_t* stream, size_t available, int32_t* length) {
  WsqStreamShape shape;
  const Status status = WsqMeasureStream(stream, available, &shape);
  if (status == kOk && length != nullptr) *length = shape.length;
  return status;
}

}  // namespace kiv
