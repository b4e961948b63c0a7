// The decoder: start of image; tables, restart intervals and comments in any order and number;
// the frame header; then blocks, each after any further tables, up to the end of image. The
// indices of all blocks form one sequence, which must hold exactly one index per coefficient of
// the subbands with a non-zero bin width. Then dequantization, the inverse transform, and the
// output pixels round(R * I' + M) clamped to 0..255.
// The index sequence is taken at the first block, only after the frame header passed the size
// limits; the output image (unless the caller gives one) and the synthesis's few buffered rows
// only after the whole stream decoded. The image is written row by row as the synthesis makes
// it, and only then: a failure leaves a caller's destination as it was.
#include <cstring>

#include "support/allocation.h"
#include "support/floating_point_state.h"
#include "wsq/codec/byte_stream.h"
#include "wsq/codec/decode_block.h"
#include "wsq/codec/filter_bank.h"
#include "wsq/codec/huffman_decoder.h"
#include "wsq/codec/read_segments.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/wavelet_synthesis.h"
#include "wsq/codec/write_pixels.h"
#include "wsq/codec/wsq_codec.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

// Everything one decode reads from the stream.
struct DecoderState {
  WsqTransformTable transform;
  WsqQuantizationTable quantization;
  WsqHuffmanTable huffman[kWsqHuffmanTables];
  WsqHuffmanDecoder decoder;
  uint32_t restartInterval = 0;
  WsqFrameHeader frame;
  bool haveFrame = false;
};

// Reads one table, restart or comment segment; kWsqBadMarker for any other marker.
Status ReadTableSegment(uint8_t marker, ByteReader* reader, DecoderState* state) {
  switch (marker) {
    case kWsqDtt:
      return ReadTransformTable(reader, &state->transform);
    case kWsqDqt:
      return ReadQuantizationTable(reader, &state->quantization);
    case kWsqDht:
      return ReadHuffmanTables(reader, state->huffman);
    case kWsqDri:
      return ReadRestartInterval(reader, &state->restartInterval);
    case kWsqCom:
      return SkipSegment(reader);
    default:
      return kWsqBadMarker;
  }
}

// Reads up to and including the frame header.
Status ReadThroughFrameHeader(ByteReader* reader, DecoderState* state) {
  uint8_t marker = 0;
  Status rc = ReadMarker(reader, &marker);
  if (rc != kOk) return rc;
  if (marker != kWsqSoi) return kWsqBadMarker;
  for (;;) {
    rc = ReadMarker(reader, &marker);
    if (rc != kOk) return rc;
    if (marker == kWsqSof) break;
    rc = ReadTableSegment(marker, reader, state);
    if (rc != kOk) return rc;
  }
  rc = ReadFrameHeader(reader, &state->frame);
  if (rc != kOk) return rc;
  if (state->frame.width == 0 || state->frame.height == 0) return kWsqBadTable;
  state->haveFrame = true;
  return kOk;
}

// The pixels of one row, as the synthesis hands it over.
struct PixelRows {
  uint8_t* pixels;
  int width;
  double shift;
  double scale;
  WritePixelsKernel write;  // of the calling thread's vector level, taken once
};

void WriteRow(void* context, int y, const double* row) {
  const PixelRows& rows = *static_cast<const PixelRows*>(context);
  rows.write(row, size_t(rows.width), rows.shift, rows.scale,
             rows.pixels + size_t(y) * size_t(rows.width));
}

// The decoder's working memory, one block from the allocation point released when it goes out
// of scope: the index sequence in 16 bits an index and, when the transform table is known at the
// first block (as it is in practice), the synthesis's memory for that table behind it. From the
// block with an index beyond 16 bits on (rare: only the 16-bit escapes reach there) the sequence
// continues in 32 bits an index in a block of its own, so that it never holds more than 4 bytes
// an index.
struct WorkMemory {
  uint8_t* block = nullptr;
  int32_t* wideBlock = nullptr;
  WsqIndexSequence sequence;
  void* synthesis = nullptr;
  WsqTransformTable plannedFor;  // the table the synthesis memory was sized for
  ~WorkMemory() {
    Release(block);
    Release(wideBlock);
  }

  bool Reserve(const WsqGeometry& geometry, size_t capacity, const WsqTransformTable& table) {
    if (capacity > (SIZE_MAX - 8) / sizeof(int32_t)) return false;
    const size_t indexBytes = (capacity * sizeof(int16_t) + 7) / 8 * 8;
    size_t synthesisBytes = 0;
    WsqFilterBank bank;
    if (table.defined && BuildFilterBank(table, &bank)) {
      synthesisBytes = SynthesisWorkBytes(geometry, bank);
    }
    if (synthesisBytes > SIZE_MAX - indexBytes) synthesisBytes = 0;
    block = static_cast<uint8_t*>(Allocate(indexBytes + synthesisBytes));
    if (block == nullptr) return false;
    sequence.narrow = reinterpret_cast<int16_t*>(block);
    sequence.capacity = capacity;
    sequence.wideFrom = capacity;
    if (synthesisBytes != 0) {
      synthesis = block + indexBytes;
      plannedFor = table;
    }
    return true;
  }
  // The sequence in 32 bits an index from entry count on.
  bool Widen(size_t count) {
    wideBlock = static_cast<int32_t*>(Allocate((sequence.capacity - count) * sizeof(int32_t)));
    if (wideBlock == nullptr) return false;
    sequence.wide = wideBlock;
    sequence.wideFrom = count;
    return true;
  }
  // The synthesis memory when it was sized for table, else null.
  void* SynthesisFor(const WsqTransformTable& table) const {
    if (synthesis == nullptr || table.lowLength != plannedFor.lowLength ||
        table.highLength != plannedFor.highLength ||
        std::memcmp(table.low, plannedFor.low, sizeof table.low) != 0 ||
        std::memcmp(table.high, plannedFor.high, sizeof table.high) != 0) {
      return nullptr;
    }
    return synthesis;
  }
};

}  // namespace

Status WsqReadFrameSize(const uint8_t* stream, size_t length, int* width, int* height) {
  LibraryFloatingPoint floatingPoint;  // the transform table's numbers are read on the way
  if (stream == nullptr || width == nullptr || height == nullptr) return kBadArgument;
  ByteReader reader{stream, length};
  uint8_t marker = 0;
  Status rc = ReadMarker(&reader, &marker);
  if (rc != kOk) return rc;
  if (marker != kWsqSoi) return kWsqBadMarker;
  for (;;) {
    rc = ReadMarker(&reader, &marker);
    if (rc != kOk) return rc;
    if (marker == kWsqSof) break;
    if (marker != kWsqDtt && marker != kWsqDqt && marker != kWsqDht && marker != kWsqDri &&
        marker != kWsqCom) {
      return kWsqBadMarker;
    }
    if (marker == kWsqDtt) {
      // Read like the decoder does: some writers put a wrong length in this segment.
      WsqTransformTable transform;
      rc = ReadTransformTable(&reader, &transform);
    } else {
      rc = SkipSegment(&reader);
    }
    if (rc != kOk) return rc;
  }
  WsqFrameHeader frame;
  rc = ReadFrameHeader(&reader, &frame);
  if (rc != kOk) return rc;
  *width = frame.width;
  *height = frame.height;
  return kOk;
}

namespace {

// Where blocks 1, 2 and 3 end in the coefficient sequence under the quantization table.
WsqBlockEnds BlockEnds(const WsqGeometry& geometry, const WsqQuantizationTable& table) {
  WsqBlockEnds ends;
  if (!table.defined) return ends;
  size_t total = 0;
  for (int b = 0; b < 3; ++b) {
    for (int k = kWsqBlockFirst[b]; k < kWsqBlockEnd[b]; ++k) {
      if (table.binWidth[k] != 0.0) {
        total += size_t(geometry.subbands[k].width) * size_t(geometry.subbands[k].height);
      }
    }
    ends.at[b] = total;
  }
  ends.count = 3;
  return ends;
}

// Reads up to and including the frame header and makes the checks on the frame that come
// before any allocation.
Status ReadCheckedFrame(ByteReader* reader, uint64_t pixelLimit, DecoderState* state) {
  Status rc = ReadThroughFrameHeader(reader, state);
  if (rc != kOk) return rc;
  const WsqFrameHeader& frame = state->frame;
  const uint64_t pixelCount = uint64_t(frame.width) * uint64_t(frame.height);
  if (pixelCount > pixelLimit || pixelCount > SIZE_MAX) return kWsqFrameTooLarge;
  if (!WsqFramePlausible(frame.width, frame.height, reader->size)) return kWsqImplausibleFrame;
  return kOk;
}

// Decodes into destination, or when it is null into a buffer allocated once the entropy-coded
// data has been read, handed over in *allocated.
Status DecodeStream(const uint8_t* stream, size_t length, uint64_t pixelLimit, uint8_t* destination,
                    uint8_t** allocated, int* width, int* height) {
  DecoderState state;
  ByteReader reader{stream, length};
  Status rc = ReadCheckedFrame(&reader, pixelLimit, &state);
  if (rc != kOk) return rc;
  const int w = state.frame.width;
  const int h = state.frame.height;
  const size_t pixelCount = size_t(w) * size_t(h);

  WsqGeometry geometry;
  ComputeSubbandGeometry(w, h, &geometry);
  size_t capacity = CodableCoefficientCount(geometry);
  WorkMemory memory;
  size_t decoded = 0;
  for (;;) {
    uint8_t marker = 0;
    rc = ReadMarker(&reader, &marker);
    if (rc != kOk) return rc;
    if (marker == kWsqEoi) break;
    if (marker != kWsqSob) {
      rc = ReadTableSegment(marker, &reader, &state);
      if (rc != kOk) return rc;
      continue;
    }
    uint32_t tableId = 0;
    rc = ReadBlockHeader(&reader, &tableId);
    if (rc != kOk) return rc;
    if (tableId >= uint32_t(kWsqHuffmanTables)) return kWsqBadTable;
    if (!state.huffman[tableId].defined) return kWsqMissingTable;
    if (memory.block == nullptr && !memory.Reserve(geometry, capacity, state.transform)) {
      return kNoMemory;
    }
    PrepareHuffmanDecoder(state.huffman[tableId], &state.decoder);
    size_t position = reader.position;
    const WsqBlockEnds ends = BlockEnds(geometry, state.quantization);
    bool tooWide = false;
    rc = DecodeBlock(stream, length, &position, state.decoder, memory.sequence, ends, &decoded,
                     &tooWide);
    if (rc == kOk && tooWide) {
      if (!memory.Widen(decoded)) return kNoMemory;
      rc = DecodeBlock(stream, length, &position, state.decoder, memory.sequence, ends, &decoded,
                       &tooWide);
    }
    if (rc != kOk) return rc;
    reader.position = position;
  }
  if (!state.transform.defined || !state.quantization.defined) return kWsqMissingTable;
  size_t expected = 0;
  for (int k = 0; k < kWsqCodedSubbands; ++k) {
    if (state.quantization.binWidth[k] != 0.0) {
      expected += size_t(geometry.subbands[k].width) * size_t(geometry.subbands[k].height);
    }
  }
  if (decoded != expected) return kWsqBadCoefficientCount;
  WsqFilterBank bank;
  if (!BuildFilterBank(state.transform, &bank)) return kWsqBadTable;

  uint8_t* out = destination;
  if (out == nullptr) {
    out = static_cast<uint8_t*>(Allocate(pixelCount));
    if (out == nullptr) return kNoMemory;
    *allocated = out;
  }
  WsqSynthesisInput input;
  // Both null for a stream without blocks: every subband is then 0.
  input.narrowIndices = memory.sequence.narrow;
  input.indices = memory.sequence.wide;
  input.wideFrom = memory.sequence.wide != nullptr ? memory.sequence.wideFrom : capacity;
  input.table = &state.quantization;
  PixelRows rows{out, w, state.frame.shift, state.frame.scale,
                 WritePixelsFor(CurrentVectorLevel())};
  if (!SynthesizeRows(input, geometry, bank, WriteRow, &rows,
                      memory.SynthesisFor(state.transform))) {
    return kNoMemory;
  }
  *width = w;
  *height = h;
  return kOk;
}

}  // namespace

Status WsqCheckFrame(const uint8_t* stream, size_t length, uint64_t pixelLimit, int* width,
                     int* height) {
  LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (stream == nullptr || width == nullptr || height == nullptr) return kBadArgument;
  DecoderState state;
  ByteReader reader{stream, length};
  const Status rc = ReadCheckedFrame(&reader, pixelLimit, &state);
  if (rc != kOk) return rc;
  *width = state.frame.width;
  *height = state.frame.height;
  return kOk;
}

Status WsqDecode(const uint8_t* stream, size_t length, size_t pixelLimit, uint8_t** pixels,
                 int* width, int* height) {
  LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (stream == nullptr || pixels == nullptr || width == nullptr || height == nullptr) {
    return kBadArgument;
  }
  uint8_t* image = nullptr;
  const Status rc = DecodeStream(stream, length, pixelLimit, nullptr, &image, width, height);
  if (rc != kOk) {
    Release(image);
    return rc;
  }
  *pixels = image;
  return kOk;
}

Status WsqDecodeInto(const uint8_t* stream, size_t length, uint8_t* destination,
                     size_t destinationSize, int* width, int* height) {
  LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (stream == nullptr || destination == nullptr || width == nullptr || height == nullptr) {
    return kBadArgument;
  }
  return DecodeStream(stream, length, destinationSize, destination, nullptr, width, height);
}

}  // namespace kiv
