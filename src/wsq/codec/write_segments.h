// Writers of the marker segments the encoder emits: markers, transform table, quantization
// table, frame header, Huffman table and block header. A writer past its capacity only records
// the failure (ByteWriter::failed); nothing is ever written beyond the buffer.
#pragma once

#include <cstdint>

#include "wsq/codec/byte_stream.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

void WriteMarker(ByteWriter* writer, uint8_t code);

// DTT from the full filter arrays; Ltt = 4 + 6 * (ceil(L0 / 2) + ceil(L1 / 2)).
void WriteTransformTable(ByteWriter* writer, const WsqTransformTable& table);

// DQT with bin centre 0.44 (E = 2, V = 44) and the 64 pairs (Q_k, Z_k) in 16-bit scaled form.
void WriteQuantizationTable(ByteWriter* writer, const double binWidth[kWsqSubbandCount],
                            const double zeroWidth[kWsqSubbandCount]);

// SOF, Lf = 17.
void WriteFrameHeader(ByteWriter* writer, const WsqFrameHeader& header);

// DHT holding one table, Lh = 19 + number of values.
void WriteHuffmanTable(ByteWriter* writer, int tableId, const WsqHuffmanTable& table);

// SOB, Lb = 3.
void WriteBlockHeader(ByteWriter* writer, int tableId);

}  // namespace kiv
