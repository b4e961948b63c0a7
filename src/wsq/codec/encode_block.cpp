// Symbol choice (the alphabet of wsq_types.h): an index p in -73..74 (p != 0) is the symbol
// 180 + p; larger magnitudes use the escapes 101/102 (8 bits) and 103/104 (16 bits). A zero run
// of n is the symbol n up to 100, else 105 (8 bits) or 106 (16 bits); runs longer than 65535 are
// cut into several. A run still open at the end of the block is emitted too.
#include "wsq/codec/encode_block.h"

#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

// Index of the first non-zero index at or after i (count when there is none).
inline size_t SkipZeros(const int32_t* indices, size_t i, size_t count) {
  while (i + 4 <= count && (indices[i] | indices[i + 1] | indices[i + 2] | indices[i + 3]) == 0) {
    i += 4;
  }
  while (i < count && indices[i] == 0) ++i;
  return i;
}

// Calls emit(symbol, extraBits, extra) for each symbol of the sequence.
template <typename Emit>
inline void ForEachSymbol(const int32_t* indices, size_t count, Emit&& emit) {
  size_t i = 0;
  while (i < count) {
    size_t next = SkipZeros(indices, i, count);
    size_t run = next - i;
    while (run > 0) {
      uint32_t n = run > 65535 ? 65535u : uint32_t(run);
      if (n <= kWsqLongestRunSymbol) {
        emit(n, 0, 0);
      } else if (n <= 255) {
        emit(kWsqZeroRun8, 8, n);
      } else {
        emit(kWsqZeroRun16, 16, n);
      }
      run -= n;
    }
    if (next == count) break;
    int32_t p = indices[next];
    if (p >= kWsqFirstIndexSymbol - kWsqIndexSymbolZero &&
        p <= kWsqLastIndexSymbol - kWsqIndexSymbolZero) {
      emit(uint32_t(kWsqIndexSymbolZero + p), 0, 0);
    } else {
      uint32_t magnitude = uint32_t(p < 0 ? -p : p);
      bool wide = magnitude > 255;
      emit(uint32_t(p > 0 ? (wide ? kWsqPositiveIndex16 : kWsqPositiveIndex8)
                          : (wide ? kWsqNegativeIndex16 : kWsqNegativeIndex8)),
           wide ? 16 : 8, magnitude);
    }
    i = next + 1;
  }
}

}  // namespace

void CountBlockSymbols(const int32_t* indices, size_t count, uint64_t counts[256]) {
  ForEachSymbol(indices, count, [&](uint32_t symbol, int, uint32_t) { ++counts[symbol]; });
}

void WriteCodedBlock(const int32_t* indices, size_t count, const uint16_t code[256],
                     const uint8_t length[256], ByteWriter* writer) {
  if (writer->failed) return;
  uint64_t bits = 0;
  int pending = 0;
  uint8_t* out = writer->data;
  size_t at = writer->position;
  const size_t capacity = writer->capacity;
  bool ok = true;
  // Every byte, the stuffed 00 included, is checked against the capacity.
  auto emitByte = [&](uint32_t byte) {
    if (at >= capacity) {
      ok = false;
      return;
    }
    out[at++] = uint8_t(byte);
    if (byte == kWsqMarkerPrefix) {
      if (at >= capacity) {
        ok = false;
        return;
      }
      out[at++] = kWsqStuffedByte;
    }
  };
  ForEachSymbol(indices, count, [&](uint32_t symbol, int extraBits, uint32_t extra) {
    bits = (bits << length[symbol]) | code[symbol];
    pending += length[symbol];
    if (extraBits != 0) {
      bits = (bits << extraBits) | extra;
      pending += extraBits;
    }
    while (pending >= 8) {
      pending -= 8;
      emitByte(uint32_t(bits >> pending) & 0xFF);
    }
  });
  if (pending > 0) {
    int fill = 8 - pending;
    bits = (bits << fill) | ((1u << fill) - 1);
    emitByte(uint32_t(bits) & 0xFF);
  }
  writer->position = at > capacity ? capacity : at;
  if (!ok) writer->failed = true;
}

}  // namespace kiv
