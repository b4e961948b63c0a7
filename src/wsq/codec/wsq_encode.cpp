// The encoder: the image normalised to I = (p - M) / R (M the mean, R the larger distance of
// the extremes from it, over 128), the forward transform, subband variances, bit allocation,
// quantization, and three entropy-coded blocks (subbands 0-18 with Huffman table 0, 19-51 and
// 52-59 with table 1). The stream holds, in this order: SOI, DTT (9/7 filters), DQT, SOF
// (encoder and software numbers 0), DHT 0, SOB 0 and block 1, DHT 1, SOB 1 and block 2, SOB 1 and
// block 3, EOI. No comment, no restart markers.
// The library always encodes with the settings above; other filter banks and restart intervals
// (wsq_encode_settings.h) exist to produce streams that exercise every feature of the decoder.
// The stream is written into a buffer of exactly width x height bytes; when it would not fit
// the encode fails and nothing is handed over.
#include <cmath>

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
  uint64_t sum = 0;
  int lowest = 255;
  int highest = 0;
  for (size_t i = 0; i < count; ++i) {
    int p = pixels[i];
    sum += uint64_t(p);
    if (p < lowest) lowest = p;
    if (p > highest) highest = p;
  }
  double m = double(sum) / double(count);
  double below = m - double(lowest);
  double above = double(highest) - m;
  double r = (below > above ? below : above) / 128.0;
  *shift = m;
  *scale = r > 0.0 ? r : 1.0;
}

void Normalise(const uint8_t* pixels, size_t count, double shift, double scale, double* plane) {
  for (size_t i = 0; i < count; ++i) plane[i] = (double(pixels[i]) - shift) / scale;
}

// Calls visit(start, count) for each restart interval of a block of count indices (the whole
// block when interval is 0).
template <typename Visit>
void ForEachInterval(size_t count, uint32_t interval, Visit&& visit) {
  if (interval == 0 || count <= interval) {
    visit(size_t(0), count);
    return;
  }
  for (size_t start = 0; start < count; start += interval) {
    visit(start, count - start < interval ? count - start : size_t(interval));
  }
}

}  // namespace

Status WsqEncode(const uint8_t* pixels, int width, int height, double bitrate, uint8_t** stream,
                 size_t* streamLength) {
  LibraryFloatingPoint floatingPoint;  // the default settings are computed in it too
  return WsqEncodeWithSettings(pixels, width, height, bitrate, WsqEncodeSettings(), stream,
                               streamLength);
}

Status WsqEncodeWithSettings(const uint8_t* pixels, int width, int height, double bitrate,
                             const WsqEncodeSettings& settings, uint8_t** stream,
                             size_t* streamLength) {
  LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (pixels == nullptr || stream == nullptr || streamLength == nullptr) return kBadArgument;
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

  CodecWorkMemory memory;
  if (!memory.Reserve(width, height, codable)) return kNoMemory;
  double* plane = memory.plane();
  int32_t* indices = memory.indices();
  uint8_t* out = static_cast<uint8_t*>(Allocate(pixelCount));
  if (out == nullptr) return kNoMemory;

  WsqFrameHeader frame;
  MeasureImage(pixels, pixelCount, &frame.shift, &frame.scale);
  Normalise(pixels, pixelCount, frame.shift, frame.scale, plane);
  AnalyzeImage(plane, geometry, bank, memory.scratch());

  double variance[kWsqCodedSubbands];
  ComputeSubbandVariances(plane, geometry, variance);
  double binWidth[kWsqSubbandCount];
  double zeroWidth[kWsqSubbandCount];
  AllocateBits(variance, bitrate, binWidth, zeroWidth);
  size_t blockCounts[3];
  QuantizeSubbands(plane, geometry, binWidth, zeroWidth, indices, blockCounts);

  size_t blockStart[3] = {0, blockCounts[0], blockCounts[0] + blockCounts[1]};
  WsqHuffmanTable tables[2];
  uint16_t codes[2][256];
  uint8_t lengths[2][256];
  for (int t = 0; t < 2; ++t) {
    uint64_t counts[256] = {};
    for (int b = (t == 0 ? 0 : 1); b < (t == 0 ? 1 : 3); ++b) {
      ForEachInterval(blockCounts[b], settings.restartInterval, [&](size_t start, size_t n) {
        CountBlockSymbols(indices + blockStart[b] + start, n, counts);
      });
    }
    BuildHuffmanTable(counts, &tables[t]);
    AssignHuffmanCodes(tables[t], codes[t], lengths[t]);
  }

  ByteWriter writer{out, pixelCount};
  WriteMarker(&writer, kWsqSoi);
  WriteTransformTable(&writer, transform);
  WriteQuantizationTable(&writer, binWidth, zeroWidth);
  if (settings.restartInterval != 0) {
    WriteMarker(&writer, kWsqDri);
    writer.Write16(4);
    writer.Write16(settings.restartInterval > 65535 ? 65535 : settings.restartInterval);
  }
  frame.height = height;
  frame.width = width;
  WriteFrameHeader(&writer, frame);
  for (int b = 0; b < 3; ++b) {
    int table = b == 0 ? 0 : 1;
    if (b < 2) WriteHuffmanTable(&writer, table, tables[table]);
    WriteBlockHeader(&writer, table);
    int restart = 0;
    ForEachInterval(blockCounts[b], settings.restartInterval, [&](size_t start, size_t n) {
      if (start != 0) WriteMarker(&writer, uint8_t(kWsqRst0 + (restart++ & 7)));
      WriteCodedBlock(indices + blockStart[b] + start, n, codes[table], lengths[table], &writer);
    });
  }
  WriteMarker(&writer, kWsqEoi);
  if (writer.failed) {
    Release(out);
    return kWsqStreamTooLong;
  }
  if (!WsqFramePlausible(width, height, writer.position)) {
    Release(out);
    return kWsqImplausibleFrame;
  }
  *stream = out;
  *streamLength = writer.position;
  return kOk;
}

}  // namespace kiv
