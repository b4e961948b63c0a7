// Entropy coding of one block: the block's index sequence read as symbols (zero runs, directly
// coded small indices, 8- and 16-bit escapes), counted for the Huffman table, then bit-packed
// with 00 stuffed after every FF byte and 1-bit padding at the end. The symbols are derived from
// the indices on each pass instead of being stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/byte_stream.h"

namespace kiv {

// Adds the occurrences of each symbol of the block's count indices to counts.
void CountBlockSymbols(const int32_t* indices, size_t count, uint64_t counts[256]);

// Writes the coded data of the block with the given canonical codes. A block without indices
// has no data bytes. Fails only by setting writer->failed.
void WriteCodedBlock(const int32_t* indices, size_t count, const uint16_t code[256],
                     const uint8_t length[256], ByteWriter* writer);

}  // namespace kiv
