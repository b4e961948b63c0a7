// Entropy decoding of one block's coded data: Huffman symbols expanded into quantization
// indices appended to the coefficient sequence. The data starts at the given position and runs
// to the first marker that is neither a stuffed FF 00 nor a restart marker; restart markers are
// skipped with the padding bits before them, and padding after the block's last coefficient.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/status.h"
#include "wsq/codec/huffman_decoder.h"

namespace kiv {

// The counts of the coefficient sequence at which a block can end, ascending: after the
// subbands of block 1, of blocks 1 and 2, and of all three (those with a non-zero bin width).
// count 0 when the quantization table is not known yet.
struct WsqBlockEnds {
  size_t at[3] = {};
  int count = 0;
};

// The coefficient sequence being decoded, capacity entries: 16 bits an index (narrow) while
// every index fits in them, as at the usual rates; from the block where one does not on
// (wideFrom), 32 bits an index (wide: entry i at wide[i - wideFrom]), so that the sequence never
// takes more than 4 bytes an index.
struct WsqIndexSequence {
  int16_t* narrow = nullptr;
  int32_t* wide = nullptr;
  size_t wideFrom = 0;
  size_t capacity = 0;
};

// Decodes from stream[*position] on, appending to the sequence from *count on. On success
// *position is the offset of the marker that ended the block. Fails with kWsqBadCode on a code
// that matches no symbol or an escape cut short by a marker, kWsqBadCoefficientCount on a
// sequence longer than capacity, and kWsqTruncated on data running to the end of the stream
// without a marker, except where what follows one of ends is padding (see decode_block.cpp).
// Before the sequence has its wide part an index beyond 16 bits stops the block: kOk with
// *tooWide set and *position and *count as they were, so that the caller can give the sequence
// its wide part from *count on and decode the block again.
Status DecodeBlock(const uint8_t* stream, size_t length, size_t* position,
                   const WsqHuffmanDecoder& decoder, const WsqIndexSequence& sequence,
                   const WsqBlockEnds& ends, size_t* count, bool* tooWide);

}  // namespace kiv
