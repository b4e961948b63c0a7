// Serialisation of the segments the encoder writes, every byte through a capacity check.
#include "wsq/codec/write_segments.h"

#include "wsq/codec/scaled_numbers.h"

namespace kiv {
namespace {

// The mantissa FF A1 would read as an end-of-image marker to a reader that scans the raw bytes
// for it (as the record import does to measure a stream), so that one value is written with one
// digit less.
void WriteScaled16(ByteWriter* writer, double value) {
  ScaledNumber s = ToScaled16(value);
  if (s.mantissa == 0xFFA1 && s.exponent > 0) {
    s.exponent -= 1;
    s.mantissa = (s.mantissa + 5) / 10;
  }
  writer->Write8(s.exponent);
  writer->Write16(s.mantissa);
}

}  // namespace

void WriteMarker(ByteWriter* writer, uint8_t code) {
  writer->Write8(kWsqMarkerPrefix);
  writer->Write8(code);
}

void WriteTransformTable(ByteWriter* writer, const WsqTransformTable& table) {
  int stored[2] = {(table.lowLength + 1) / 2, (table.highLength + 1) / 2};
  WriteMarker(writer, kWsqDtt);
  writer->Write16(uint32_t(4 + 6 * (stored[0] + stored[1])));
  writer->Write8(uint32_t(table.lowLength));
  writer->Write8(uint32_t(table.highLength));
  for (int f = 0; f < 2; ++f) {
    int taps = f == 0 ? table.lowLength : table.highLength;
    const double* full = f == 0 ? table.low : table.high;
    int first = taps / 2;  // odd: the centre tap; even: the first tap of the right half
    for (int i = 0; i < stored[f]; ++i) {
      double v = full[first + i];
      ScaledNumber s = ToScaled32(v);
      writer->Write8(v < 0.0 ? 1 : 0);
      writer->Write8(s.exponent);
      writer->Write32(s.mantissa);
    }
  }
}

void WriteQuantizationTable(ByteWriter* writer, const double binWidth[kWsqSubbandCount],
                            const double zeroWidth[kWsqSubbandCount]) {
  WriteMarker(writer, kWsqDqt);
  writer->Write16(389);
  writer->Write8(2);
  writer->Write16(44);
  for (int k = 0; k < kWsqSubbandCount; ++k) {
    WriteScaled16(writer, binWidth[k]);
    WriteScaled16(writer, zeroWidth[k]);
  }
}

void WriteFrameHeader(ByteWriter* writer, const WsqFrameHeader& header) {
  WriteMarker(writer, kWsqSof);
  writer->Write16(17);
  writer->Write8(uint32_t(header.black));
  writer->Write8(uint32_t(header.white));
  writer->Write16(uint32_t(header.height));
  writer->Write16(uint32_t(header.width));
  WriteScaled16(writer, header.shift);
  WriteScaled16(writer, header.scale);
  writer->Write8(uint32_t(header.encoderNumber));
  writer->Write16(uint32_t(header.softwareNumber));
}

void WriteHuffmanTable(ByteWriter* writer, int tableId, const WsqHuffmanTable& table) {
  WriteMarker(writer, kWsqDht);
  writer->Write16(uint32_t(19 + table.valueCount));
  writer->Write8(uint32_t(tableId));
  for (int i = 1; i <= 16; ++i) writer->Write8(table.counts[i]);
  for (int i = 0; i < table.valueCount; ++i) writer->Write8(table.values[i]);
}

void WriteBlockHeader(ByteWriter* writer, int tableId) {
  WriteMarker(writer, kWsqSob);
  writer->Write16(3);
  writer->Write8(uint32_t(tableId));
}

}  // namespace kiv
