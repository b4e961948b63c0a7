// Construction of a length-limited canonical Huffman table from symbol counts, and the
// canonical code of each symbol of a table. Used by the encoder for the tables it writes.
#pragma once

#include <cstdint>

#include "wsq/codec/wsq_types.h"

namespace kiv {

// From counts[0..255] (how often each symbol occurs) to the table's code counts per length and
// its symbol list. A table with no symbol that occurs has no codes at all.
void BuildHuffmanTable(const uint64_t counts[256], WsqHuffmanTable* table);

// Canonical codes: code[s] and length[s] for each symbol of the table (length 0 for symbols the
// table does not hold).
void AssignHuffmanCodes(const WsqHuffmanTable& table, uint16_t code[256], uint8_t length[256]);

}  // namespace kiv
