// Parsing of the marker segments, every read bounded by the stream's length.
#include "wsq/codec/read_segments.h"

#include "wsq/codec/scaled_numbers.h"

namespace kiv {
namespace {

// Reads a segment's length field and checks that the segment lies inside the stream.
Status ReadSegmentLength(ByteReader* reader, uint32_t* length) {
  uint32_t l = reader->Read16();
  if (reader->failed) return kWsqTruncated;
  if (l < 2) return kWsqBadSegmentLength;
  if (l - 2 > reader->Remaining()) return kWsqTruncated;
  *length = l;
  return kOk;
}

// Reads the length field of a segment whose kind fixes its length.
Status ReadFixedSegmentLength(ByteReader* reader, uint32_t expected) {
  uint32_t length = 0;
  Status rc = ReadSegmentLength(reader, &length);
  if (rc != kOk) return rc;
  return length == expected ? kOk : kWsqBadSegmentLength;
}

}  // namespace

Status ReadMarker(ByteReader* reader, uint8_t* code) {
  uint32_t first = reader->Read8();
  uint32_t second = reader->Read8();
  if (reader->failed) return kWsqTruncated;
  if (first != kWsqMarkerPrefix) return kWsqBadMarker;
  *code = uint8_t(second);
  return kOk;
}

Status ReadFrameHeader(ByteReader* reader, WsqFrameHeader* header) {
  Status rc = ReadFixedSegmentLength(reader, 17);
  if (rc != kOk) return rc;
  WsqFrameHeader h;
  h.black = int(reader->Read8());
  h.white = int(reader->Read8());
  h.height = int(reader->Read16());
  h.width = int(reader->Read16());
  uint32_t em = reader->Read8();
  uint32_t m = reader->Read16();
  uint32_t er = reader->Read8();
  uint32_t r = reader->Read16();
  h.encoderNumber = int(reader->Read8());
  h.softwareNumber = int(reader->Read16());
  if (reader->failed) return kWsqTruncated;
  h.shift = ScaledValue(em, m);
  h.scale = ScaledValue(er, r);
  *header = h;
  return kOk;
}

Status ReadTransformTable(ByteReader* reader, WsqTransformTable* table) {
  uint32_t length = 0;
  Status rc = ReadSegmentLength(reader, &length);
  if (rc != kOk) return rc;
  int lengths[2];
  lengths[0] = int(reader->Read8());
  lengths[1] = int(reader->Read8());
  if (reader->failed) return kWsqTruncated;
  if (lengths[0] == 0 || lengths[1] == 0 || (lengths[0] & 1) != (lengths[1] & 1)) {
    return kWsqBadTable;
  }
  WsqTransformTable t;
  t.lowLength = lengths[0];
  t.highLength = lengths[1];
  for (int f = 0; f < 2; ++f) {
    int taps = lengths[f];
    double* full = f == 0 ? t.low : t.high;
    int stored = (taps + 1) / 2;
    for (int i = 0; i < stored; ++i) {
      uint32_t sign = reader->Read8();
      uint32_t exponent = reader->Read8();
      uint32_t mantissa = reader->Read32();
      if (reader->failed) return kWsqTruncated;
      double v = ScaledValue(exponent, mantissa);
      if (sign != 0) v = -v;
      if (taps & 1) {
        int c = taps / 2;  // centre first, then increasing distance
        full[c + i] = v;
        full[c - i] = v;
      } else {
        int half = taps / 2;  // right half; the left follows by symmetry
        full[half + i] = v;
        full[half - 1 - i] = f == 0 ? v : -v;
      }
    }
  }
  t.defined = true;
  *table = t;
  return kOk;
}

Status ReadQuantizationTable(ByteReader* reader, WsqQuantizationTable* table) {
  Status rc = ReadFixedSegmentLength(reader, 389);
  if (rc != kOk) return rc;
  WsqQuantizationTable q;
  uint32_t ec = reader->Read8();
  uint32_t c = reader->Read16();
  q.binCentre = ScaledValue(ec, c);
  for (int k = 0; k < kWsqSubbandCount; ++k) {
    uint32_t eq = reader->Read8();
    uint32_t vq = reader->Read16();
    uint32_t ez = reader->Read8();
    uint32_t vz = reader->Read16();
    q.binWidth[k] = ScaledValue(eq, vq);
    q.zeroWidth[k] = ScaledValue(ez, vz);
  }
  if (reader->failed) return kWsqTruncated;
  q.defined = true;
  *table = q;
  return kOk;
}

Status ReadHuffmanTables(ByteReader* reader, WsqHuffmanTable tables[kWsqHuffmanTables]) {
  uint32_t length = 0;
  Status rc = ReadSegmentLength(reader, &length);
  if (rc != kOk) return rc;
  size_t end = reader->position + (length - 2);
  if (length == 2) return kWsqBadSegmentLength;  // a segment with no table
  while (reader->position < end) {
    if (end - reader->position < 17) return kWsqBadSegmentLength;
    uint32_t id = reader->Read8();
    if (id >= uint32_t(kWsqHuffmanTables)) return kWsqBadTable;
    WsqHuffmanTable t;
    int total = 0;
    uint32_t code = 0;  // first code of the current length, to check the counts fit
    for (int i = 1; i <= 16; ++i) {
      t.counts[i] = uint8_t(reader->Read8());
      total += t.counts[i];
      if (code + t.counts[i] > (1u << i)) return kWsqBadTable;
      code = (code + t.counts[i]) << 1;
    }
    if (total > 256) return kWsqBadTable;
    if (size_t(total) > end - reader->position) return kWsqBadSegmentLength;
    for (int i = 0; i < total; ++i) t.values[i] = uint8_t(reader->Read8());
    if (reader->failed) return kWsqTruncated;
    t.valueCount = total;
    t.defined = true;
    tables[id] = t;
  }
  return kOk;
}

Status ReadRestartInterval(ByteReader* reader, uint32_t* interval) {
  Status rc = ReadFixedSegmentLength(reader, 4);
  if (rc != kOk) return rc;
  *interval = reader->Read16();
  return reader->failed ? kWsqTruncated : kOk;
}

Status ReadBlockHeader(ByteReader* reader, uint32_t* tableId) {
  Status rc = ReadFixedSegmentLength(reader, 3);
  if (rc != kOk) return rc;
  *tableId = reader->Read8();
  return reader->failed ? kWsqTruncated : kOk;
}

Status SkipSegment(ByteReader* reader) {
  uint32_t length = 0;
  Status rc = ReadSegmentLength(reader, &length);
  if (rc != kOk) return rc;
  reader->Skip(length - 2);
  return reader->failed ? kWsqTruncated : kOk;
}

}  // namespace kiv
