// Symbol choice: an index p in -73..74 (p != 0) is the symbol 180 + p; larger magnitudes use
// the escapes 101/102 (8 bits) and 103/104 (16 bits). A zero run of n is the symbol n up to 100,
// else 105 (8 bits) or 106 (16 bits); runs longer than 65535 are cut into several. A run still
// open at the end of the block is emitted too.
#include "wsq/codec/encode_block.h"

namespace kiv {
namespace {

WsqSymbol RunSymbol(uint32_t run) {
  WsqSymbol s;
  if (run <= 100) {
    s.symbol = uint8_t(run);
  } else if (run <= 255) {
    s.symbol = 105;
    s.extraBits = 8;
    s.extra = uint16_t(run);
  } else {
    s.symbol = 106;
    s.extraBits = 16;
    s.extra = uint16_t(run);
  }
  return s;
}

WsqSymbol IndexSymbol(int32_t p) {
  WsqSymbol s;
  if (p >= -73 && p <= 74) {
    s.symbol = uint8_t(180 + p);
  } else {
    uint32_t magnitude = uint32_t(p < 0 ? -p : p);
    bool wide = magnitude > 255;
    s.symbol = uint8_t(p > 0 ? (wide ? 103 : 101) : (wide ? 104 : 102));
    s.extraBits = wide ? 16 : 8;
    s.extra = uint16_t(magnitude);
  }
  return s;
}

}  // namespace

size_t MakeSymbols(const int32_t* indices, size_t count, WsqSymbol* symbols) {
  size_t n = 0;
  uint32_t run = 0;
  for (size_t i = 0; i < count; ++i) {
    int32_t p = indices[i];
    if (p == 0) {
      if (++run == 65535) {
        symbols[n++] = RunSymbol(run);
        run = 0;
      }
      continue;
    }
    if (run > 0) {
      symbols[n++] = RunSymbol(run);
      run = 0;
    }
    symbols[n++] = IndexSymbol(p);
  }
  if (run > 0) symbols[n++] = RunSymbol(run);
  return n;
}

void CountSymbols(const WsqSymbol* symbols, size_t count, uint64_t counts[256]) {
  for (size_t i = 0; i < count; ++i) ++counts[symbols[i].symbol];
}

void WriteCodedData(const WsqSymbol* symbols, size_t count, const uint16_t code[256],
                    const uint8_t length[256], ByteWriter* writer) {
  uint64_t bits = 0;
  int pending = 0;
  uint8_t* out = writer->data;
  size_t at = writer->position;
  size_t capacity = writer->capacity;
  auto emit = [&](uint32_t byte) -> bool {
    if (at >= capacity) return false;
    out[at++] = uint8_t(byte);
    if (byte == 0xFF) {
      if (at >= capacity) return false;
      out[at++] = 0;
    }
    return true;
  };
  bool ok = !writer->failed;
  for (size_t i = 0; i < count && ok; ++i) {
    const WsqSymbol& s = symbols[i];
    bits = (bits << length[s.symbol]) | code[s.symbol];
    pending += length[s.symbol];
    if (s.extraBits != 0) {
      bits = (bits << s.extraBits) | s.extra;
      pending += s.extraBits;
    }
    while (pending >= 8) {
      pending -= 8;
      if (!emit(uint32_t(bits >> pending) & 0xFF)) {
        ok = false;
        break;
      }
    }
  }
  if (ok && pending > 0) {
    int fill = 8 - pending;
    bits = (bits << fill) | ((1u << fill) - 1);
    ok = emit(uint32_t(bits) & 0xFF);
  }
  writer->position = at;
  if (!ok) writer->failed = true;
}

}  // namespace kiv
