// The encoder: the image normalised to I = (p - M) / R (M the mean, R the larger distance of
// the extremes from it, over 128), the forward transform, subband variances, bit allocation,
// quantization, and three entropy-coded blocks (subbands 0-18 with Huffman table 0, 19-51 and
// 52-59 with table 1). The stream holds, in this order: SOI, DTT (9/7 filters), DQT, SOF
// (encoder and software numbers 0), DHT 0, SOB 0 and block 1, DHT 1, SOB 1 and block 2, SOB 1 and
// block 3, EOI. No comment, no restart markers.
// The library always encodes with the settings above; other filter banks and restart intervals
// (wsq_encode_settings.h) exist to produce streams that exercise every feature of the decoder.
// The stream is assembled over the coefficient plane once it is quantized (no larger than width x
// height bytes; when it would not fit the encode fails and nothing is handed over), then copied
// into a buffer of its own length or into the caller's.
#include <cmath>
#include <cstring>

#include "support/allocation.h"
#include "support/floating_point_state.h"
#include "wsq/codec/bit_allocation.h"
#include "wsq/codec/build_huffman_table.h"
#include "wsq/codec/byte_stream.h"
#include "wsq/codec/codec_memory.h"
#include "wsq/codec/encode_block.h"
#include "wsq/codec/filter_bank.h"
#include "wsq/codec/quantize_subbands.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/subband_variances.h"
#include "wsq/codec/wavelet_analysis.h"
#include "wsq/codec/wavelet_scratch.h"
#include "wsq/codec/write_segments.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_encode_settings.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

// Shift M and scale R of the normalisation; a constant image gets R = 1 (all coefficients 0).
void MeasureImage(const uint8_t* pixels, size_t count, double* shift, double* scale) {
  // Bytes compared as bytes, and summed in 32 bits over chunks that cannot overflow them, so
  // that the loops run on whole vectors.
  constexpr size_t kChunk = 1 << 16;  // 65536 x 255 < 2^32
  uint64_t sum = 0;
  uint8_t lowest = 255;
  uint8_t highest = 0;
  for (size_t start = 0; start < count; start += kChunk) {
    const size_t end = count - start < kChunk ? count : start + kChunk;
    uint32_t chunkSum = 0;
    for (size_t i = start; i < end; ++i) {
      const uint8_t p = pixels[i];
      chunkSum += p;
      lowest = p < lowest ? p : lowest;
      highest = p > highest ? p : highest;
    }
    sum += chunkSum;
  }
  double m = double(sum) / double(count);
  double below = m - double(lowest);
  double above = double(highest) - m;
  double r = (below > above ? below : above) / 128.0;
  *shift = m;
  *scale = r > 0.0 ? r : 1.0;
}

// A pixel has only 256 values: each value's normalised double (p - M) / R is computed once, by
// the same expression and so to the same bits, and the transform looks the pixels' up.
void NormalisedValues(double shift, double scale, double normalised[256]) {
  for (int v = 0; v < 256; ++v) normalised[v] = (double(v) - shift) / scale;
}

}  // namespace

Status WsqEncode(const uint8_t* pixels, int width, int height, double bitrate, uint8_t** stream,
                 size_t* streamLength) {
  LibraryFloatingPoint floatingPoint;  // the default settings are computed in it too
  return WsqEncodeWithSettings(pixels, width, height, bitrate, WsqEncodeSettings(), stream,
                               streamLength);
}

namespace {

// Where a finished stream goes: a buffer of its own (stream) or the caller's destination.
struct StreamSink {
  uint8_t** stream = nullptr;
  uint8_t* destination = nullptr;
  size_t capacity = 0;
};

// The whole encode; on success the stream of *streamLength bytes is handed to the sink.
Status Encode(const uint8_t* pixels, int width, int height, double bitrate,
              const WsqEncodeSettings& settings, const StreamSink& sink, size_t* streamLength) {
  LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (!(bitrate > 0.0) || !std::isfinite(bitrate)) return kBadArgument;
  if (width < kWsqMinimumEncodeSize || height < kWsqMinimumEncodeSize) return kWsqImageTooSmall;
  if (width > 65535 || height > 65535) return kUnsupportedSize;
  const WsqTransformTable& transform = settings.transform;
  WsqFilterBank bank;
  if (!BuildFilterBank(transform, &bank)) return kBadArgument;
  const size_t pixelCount = size_t(width) * size_t(height);
  WsqGeometry geometry;
  ComputeSubbandGeometry(width, height, &geometry);
  const size_t codable = CodableCoefficientCount(geometry);

  // Room for the symbols of every block: one entry per codable coefficient, and the marks
  // between restart intervals.
  const uint32_t interval = settings.restartInterval;
  const size_t entries = codable + (interval != 0 ? codable / interval + 3 : 0);
  CodecWorkMemory memory;
  if (!memory.Reserve(width, height, entries)) return kNoMemory;
  double* plane = memory.plane();
  uint32_t* symbols = reinterpret_cast<uint32_t*>(memory.indices());

  WsqFrameHeader frame;
  MeasureImage(pixels, pixelCount, &frame.shift, &frame.scale);
  double normalised[256];
  NormalisedValues(frame.shift, frame.scale, normalised);
  AnalyzePixels(pixels, normalised, plane, geometry, bank, memory.scratch());

  double variance[kWsqCodedSubbands];
  ComputeSubbandVariances(plane, geometry, variance);
  double binWidth[kWsqSubbandCount];
  double zeroWidth[kWsqSubbandCount];
  AllocateBits(variance, bitrate, binWidth, zeroWidth);
  size_t blockCounts[3];
  // The transform is done with its scratch: one of its index lines holds a row's indices.
  QuantizeSubbands(plane, geometry, binWidth, zeroWidth, interval, memory.scratch()->indexA,
                   symbols, blockCounts);

  const uint32_t* blockSymbols[3] = {symbols, symbols + blockCounts[0],
                                     symbols + blockCounts[0] + blockCounts[1]};
  WsqHuffmanTable tables[2];
  uint16_t codes[2][256];
  uint8_t lengths[2][256];
  for (int t = 0; t < 2; ++t) {
    uint64_t counts[256] = {};
    for (int b = (t == 0 ? 0 : 1); b < (t == 0 ? 1 : 3); ++b) {
      CountBlockSymbols(blockSymbols[b], blockCounts[b], counts);
    }
    BuildHuffmanTable(counts, &tables[t]);
    AssignHuffmanCodes(tables[t], codes[t], lengths[t]);
  }

  // The plane is done with: the stream is written over it.
  ByteWriter writer{reinterpret_cast<uint8_t*>(plane), pixelCount};
  WriteMarker(&writer, kWsqSoi);
  WriteTransformTable(&writer, transform);
  WriteQuantizationTable(&writer, binWidth, zeroWidth);
  if (interval != 0) {
    WriteMarker(&writer, kWsqDri);
    writer.Write16(4);
    writer.Write16(interval > 65535 ? 65535 : interval);
  }
  frame.height = height;
  frame.width = width;
  WriteFrameHeader(&writer, frame);
  for (int b = 0; b < 3; ++b) {
    int table = b == 0 ? 0 : 1;
    if (b < 2) WriteHuffmanTable(&writer, table, tables[table]);
    WriteBlockHeader(&writer, table);
    WriteCodedBlock(blockSymbols[b], blockCounts[b], codes[table], lengths[table], &writer);
  }
  WriteMarker(&writer, kWsqEoi);
  if (writer.failed) return kWsqStreamTooLong;
  if (!WsqFramePlausible(width, height, writer.position)) return kWsqImplausibleFrame;
  if (sink.destination != nullptr) {
    if (writer.position > sink.capacity) return kWsqStreamTooLong;
    std::memcpy(sink.destination, writer.data, writer.position);
  } else {
    uint8_t* out = static_cast<uint8_t*>(Allocate(writer.position));
    if (out == nullptr) return kNoMemory;
    std::memcpy(out, writer.data, writer.position);
    *sink.stream = out;
  }
  *streamLength = writer.position;
  return kOk;
}

}  // namespace

Status WsqEncodeWithSettings(const uint8_t* pixels, int width, int height, double bitrate,
                             const WsqEncodeSettings& settings, uint8_t** stream,
                             size_t* streamLength) {
  if (pixels == nullptr || stream == nullptr || streamLength == nullptr) return kBadArgument;
  StreamSink sink;
  sink.stream = stream;
  return Encode(pixels, width, height, bitrate, settings, sink, streamLength);
}

Status WsqEncodeInto(const uint8_t* pixels, int width, int height, double bitrate,
                     uint8_t* destination, size_t capacity, size_t* streamLength) {
  LibraryFloatingPoint floatingPoint;  // the default settings are computed in it too
  if (pixels == nullptr || destination == nullptr || streamLength == nullptr) return kBadArgument;
  StreamSink sink;
  sink.destination = destination;
  sink.capacity = capacity;
  return Encode(pixels, width, height, bitrate, WsqEncodeSettings(), sink, streamLength);
}

}  // namespace kiv
