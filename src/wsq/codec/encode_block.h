// Entropy coding of one block: the block's index sequence turned into its symbols as the
// quantizer hands over its rows (zero runs, directly coded small indices, 8- and 16-bit escapes,
// a mark between restart intervals), counted for the Huffman table, then bit-packed with 00
// stuffed after every FF byte and 1-bit padding at the end of every interval.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/byte_stream.h"

namespace kiv {

// One coded symbol with its extra bits: symbol | extraBits << 8 | extra << 16, or the mark
// between two restart intervals.
constexpr uint32_t kWsqRestartMark = 0xFFFFFFFFu;

// Appends the symbols of a block's indices, given a row at a time, to out. A block of N indices
// in intervals of I gives at most N + N / I entries (N when I is 0: no symbol takes more room
// than the indices it stands for).
class BlockSymbols {
 public:
  // interval: indices per restart interval, 0 for one interval.
  BlockSymbols(uint32_t* out, uint32_t interval);
  // count indices; bit i % 64 of nonzero[i / 64] is set exactly where indices[i] is not 0, and
  // only those indices are read.
  void Add(const int32_t* indices, const uint64_t* nonzero, size_t count);
  // The same, with the mask found here.
  void Add(const int32_t* indices, size_t count);
  // Emits the zero run still open; returns the number of entries written.
  size_t Finish();

 private:
  // Indices begin .. end - 1 of a row, within one restart interval.
  void AddWithin(const int32_t* indices, const uint64_t* nonzero, size_t begin, size_t end);
  void EmitRun();
  uint32_t* out_;
  size_t written_ = 0;
  size_t run_ = 0;  // zeros not yet emitted
  uint32_t interval_;
  size_t leftInInterval_;
};

// Adds the occurrences of each symbol of the block's count entries to counts.
void CountBlockSymbols(const uint32_t* symbols, size_t count, uint64_t counts[256]);

// Writes the coded data of the block with the given canonical codes, and a restart marker (RST0
// to RST7 in turn) at each mark. A block without symbols has no data bytes. Fails only by
// setting writer->failed.
void WriteCodedBlock(const uint32_t* symbols, size_t count, const uint16_t code[256],
                     const uint8_t length[256], ByteWriter* writer);

}  // namespace kiv
