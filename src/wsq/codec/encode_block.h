// Entropy coding of one block: the block's index sequence turned into symbols (zero runs,
// directly coded small indices, 8- and 16-bit escapes), their counts for the Huffman table, and
// the bit-packed coded data with 00 stuffed after every FF byte and 1-bit padding at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/byte_stream.h"

namespace kiv {

struct WsqSymbol {
  uint8_t symbol = 0;
  uint8_t extraBits = 0;  // 0, 8 or 16
  uint16_t extra = 0;
};

// Symbols of count indices; writes at most count symbols and returns how many.
size_t MakeSymbols(const int32_t* indices, size_t count, WsqSymbol* symbols);

// Adds the occurrences of each symbol to counts.
void CountSymbols(const WsqSymbol* symbols, size_t count, uint64_t counts[256]);

// Writes the coded data of the symbols with the given canonical codes. A block without symbols
// has no data bytes. Fails only by setting writer->failed.
void WriteCodedData(const WsqSymbol* symbols, size_t count, const uint16_t code[256],
                    const uint8_t length[256], ByteWriter* writer);

}  // namespace kiv
