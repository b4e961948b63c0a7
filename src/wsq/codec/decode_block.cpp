// Bits are read most significant first from a 64-bit window refilled a byte at a time. An FF
// byte followed by 00 is a data byte FF; followed by anything else it is a marker, and refilling
// stops there. The bits still in the window at a marker are the block's padding (1-bits that
// complete no code): at a restart marker they are dropped and decoding resumes after it; at any
// other marker the block is over.
#include "wsq/codec/decode_block.h"

#include <cstring>

#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

struct BitWindow {
  const uint8_t* data;
  size_t size;
  size_t position;
  uint64_t bits = 0;
  int count = 0;
  bool atMarker = false;  // refilling stopped at a marker (or at the stream's end)

  void Fill() {
    while (count <= 56 && !atMarker) {
      if (position >= size) {
        atMarker = true;
        break;
      }
      uint8_t b = data[position];
      if (b == 0xFF) {
        if (position + 1 >= size || data[position + 1] != 0x00) {
          atMarker = true;
          break;
        }
        position += 2;
      } else {
        position += 1;
      }
      bits = (bits << 8) | b;
      count += 8;
    }
  }
  // The next 16 bits, padded with 1-bits beyond the data.
  uint32_t Peek16() const {
    if (count >= 16) return uint32_t(bits >> (count - 16)) & 0xFFFF;
    uint32_t v = uint32_t(bits << (16 - count)) & 0xFFFF;
    return v | ((1u << (16 - count)) - 1);
  }
  uint32_t Take(int n) {
    count -= n;
    uint32_t v = uint32_t(bits >> count) & ((1u << n) - 1);
    return v;
  }
};

}  // namespace

int32_t DecodeBlock(const uint8_t* stream, size_t length, size_t* position,
                    const WsqHuffmanDecoder& decoder, int32_t* indices, size_t capacity,
                    size_t* count) {
  BitWindow w{stream, length, *position};
  size_t n = *count;
  for (;;) {
    if (w.count < 32) w.Fill();
    if (w.count == 0 && w.atMarker) {
      if (w.position + 1 < length && stream[w.position] == 0xFF &&
          stream[w.position + 1] >= kWsqRst0 && stream[w.position + 1] <= kWsqRst7) {
        w.position += 2;  // restart marker: the sequence simply continues
        w.atMarker = false;
        continue;
      }
      break;
    }
    int codeLength = 0;
    int symbol = DecodeHuffmanSymbol(decoder, w.Peek16(), &codeLength);
    if (symbol < 0 || codeLength > w.count) {
      // No code completes within the data before the marker: the rest is padding, which is
      // shorter than a byte.
      if (w.atMarker && w.count < 8) {
        w.count = 0;
        continue;
      }
      return kWsqBadCode;
    }
    w.Take(codeLength);
    uint32_t run = 0;
    if (symbol >= 1 && symbol <= 100) {
      run = uint32_t(symbol);
    } else if (symbol >= 101 && symbol <= 106) {
      int extra = (symbol == 101 || symbol == 102 || symbol == 105) ? 8 : 16;
      if (w.count < extra) w.Fill();
      if (w.count < extra) return kWsqBadCode;  // a marker inside the escape
      uint32_t magnitude = w.Take(extra);
      if (symbol == 105 || symbol == 106) {
        run = magnitude;
      } else {
        if (n >= capacity) return kWsqBadCoefficientCount;
        indices[n++] = (symbol == 101 || symbol == 103) ? int32_t(magnitude) : -int32_t(magnitude);
        continue;
      }
    } else if (symbol >= 107 && symbol <= 254) {
      // 180 would be the index 0; read as one zero index.
      if (n >= capacity) return kWsqBadCoefficientCount;
      indices[n++] = symbol - 180;
      continue;
    } else {
      return kWsqBadCode;  // 0 and 255 are not symbols
    }
    if (run > capacity - n) return kWsqBadCoefficientCount;
    std::memset(indices + n, 0, run * sizeof(int32_t));
    n += run;
  }
  if (w.position >= length) return kWsqTruncated;  // data ran to the end without a marker
  *position = w.position;
  *count = n;
  return 0;
}

}  // namespace kiv
