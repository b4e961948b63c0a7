// Readers of the stream's markers and marker segments (frame header, transform, quantization,
// Huffman and restart tables, skipped segments). Each reads from a bounds-checked reader that
// stands right after the segment's marker and returns kOk or a failure status. The decoder and the
// size probe share them.
#pragma once

#include <cstdint>

#include "wsq/codec/byte_stream.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

// Reads two bytes FF xx and reports xx; fails when the first byte is not FF.
Status ReadMarker(ByteReader* reader, uint8_t* code);

// Frame header (Lf = 17): calibration values, height, width, shift, scale, encoder and
// software numbers.
Status ReadFrameHeader(ByteReader* reader, WsqFrameHeader* header);

// Transform table. The taps are read by the counts the filter lengths give; the segment's own
// length field is not trusted (some writers put 58 whatever the filters), so reading continues
// after the last tap.
Status ReadTransformTable(ByteReader* reader, WsqTransformTable* table);

// Quantization table (Lq = 389): bin centre and the 64 pairs of bin widths.
Status ReadQuantizationTable(ByteReader* reader, WsqQuantizationTable* table);

// One or more Huffman tables in one segment; each replaces the table of its identifier.
// Identifiers above 7, more than 256 values and code counts that overflow a length are refused.
Status ReadHuffmanTables(ByteReader* reader, WsqHuffmanTable tables[kWsqHuffmanTables]);

// Restart interval (Lr = 4).
Status ReadRestartInterval(ByteReader* reader, uint32_t* interval);

// Block header (Lb = 3): the Huffman table identifier.
Status ReadBlockHeader(ByteReader* reader, uint32_t* tableId);

// Any segment with a length field, skipped whole (comments).
Status SkipSegment(ByteReader* reader);

}  // namespace kiv
