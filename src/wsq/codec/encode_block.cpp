// Symbol choice: an index p in -73..74 (p != 0) is the symbol 180 + p; larger magnitudes use
// the escapes 101/102 (8 bits) and 103/104 (16 bits). A zero run of n is the symbol n up to 100,
// else 105 (8 bits) or 106 (16 bits); runs longer than 65535 are cut into several. A run still
// open at the end of the block is emitted too.
#include "wsq/codec/encode_block.h"

namespace kiv {
namespace {

// Calls emit(symbol, extraBits, extra) for each symbol of the sequence.
template <typename Emit>
inline void ForEachSymbol(const int32_t* indices, size_t count, Emit&& emit) {
  uint32_t run = 0;
  auto flushRun = [&]() {
    if (run <= 100) {
      emit(run, 0, 0);
    } else if (run <= 255) {
      emit(105, 8, run);
    } else {
      emit(106, 16, run);
    }
    run = 0;
  };
  for (size_t i = 0; i < count; ++i) {
    int32_t p = indices[i];
    if (p == 0) {
      if (++run == 65535) flushRun();
      continue;
    }
    if (run > 0) flushRun();
    if (p >= -73 && p <= 74) {
      emit(uint32_t(180 + p), 0, 0);
    } else {
      uint32_t magnitude = uint32_t(p < 0 ? -p : p);
      bool wide = magnitude > 255;
      emit(p > 0 ? (wide ? 103u : 101u) : (wide ? 104u : 102u), wide ? 16 : 8, magnitude);
    }
  }
  if (run > 0) flushRun();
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
    if (byte == 0xFF) {
      if (at >= capacity) {
        ok = false;
        return;
      }
      out[at++] = 0;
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
