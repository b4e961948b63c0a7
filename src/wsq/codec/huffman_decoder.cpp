// Canonical codes rebuilt from the code counts: the first code of each length follows the last
// code of the length before, shifted left by one bit.
#include "wsq/codec/huffman_decoder.h"

namespace kiv {

void PrepareHuffmanDecoder(const WsqHuffmanTable& table, WsqHuffmanDecoder* decoder) {
  *decoder = WsqHuffmanDecoder();
  for (int i = 0; i < table.valueCount; ++i) decoder->values[i] = table.values[i];
  int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    int n = table.counts[l];
    decoder->firstIndex[l] = k;
    decoder->minCode[l] = code;
    decoder->maxCode[l] = n > 0 ? code + n - 1 : -1;
    for (int i = 0; i < n; ++i, ++k, ++code) {
      if (l > 8) continue;
      int span = 1 << (8 - l);
      int start = code << (8 - l);
      uint16_t entry = uint16_t((l << 8) | table.values[k]);
      for (int j = 0; j < span; ++j) decoder->lookup[start + j] = entry;
    }
    code <<= 1;
  }
  // Codes of 9..16 bits only need their maximum checked in order of length; a length with no
  // codes must never match, which maxCode = -1 ensures. Short lengths are served by the lookup.
  for (int l = 1; l <= 8; ++l) decoder->maxCode[l] = -1;
}

}  // namespace kiv
