// Decoding tables of one Huffman table: a lookup of the first 8 bits for short codes and, per
// length, the largest code and where its symbols start for the longer ones.
#pragma once

#include <cstdint>

#include "wsq/codec/wsq_types.h"

namespace kiv {

struct WsqHuffmanDecoder {
  // lookup[b]: for the 8-bit prefix b, (length << 8) | symbol of the code it starts with, or 0
  // when that code is longer than 8 bits (or no code starts so).
  uint16_t lookup[256] = {};
  // Largest code of each length 9..16, -1 when there is none (and for 1..8, which the lookup
  // serves).
  int32_t maxCode[17] = {};
  int32_t minCode[17] = {};
  int32_t firstIndex[17] = {};
  uint8_t values[256] = {};
};

void PrepareHuffmanDecoder(const WsqHuffmanTable& table, WsqHuffmanDecoder* decoder);

// Symbol of the code at the top of the 16 bits window (most significant bit first): sets
// *length and returns the symbol, or returns -1 when no code of 1..16 bits matches.
inline int DecodeHuffmanSymbol(const WsqHuffmanDecoder& d, uint32_t window, int* length) {
  uint16_t entry = d.lookup[window >> 8];
  if (entry != 0) {
    *length = entry >> 8;
    return entry & 0xFF;
  }
  for (int l = 9; l <= 16; ++l) {
    int32_t code = int32_t(window >> (16 - l));
    if (code <= d.maxCode[l]) {
      *length = l;
      return d.values[d.firstIndex[l] + code - d.minCode[l]];
    }
  }
  return -1;
}

}  // namespace kiv
