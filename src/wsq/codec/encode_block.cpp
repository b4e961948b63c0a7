// Symbol choice: an index p in -73..74 (p != 0) is the symbol 180 + p; larger magnitudes use
// the escapes 101/102 (8 bits) and 103/104 (16 bits). A zero run of n is the symbol n up to 100,
// else 105 (8 bits) or 106 (16 bits); runs longer than 65535 are cut into several. A run still
// open at the end of the block or of a restart interval is emitted too.
#include "wsq/codec/encode_block.h"

#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

constexpr uint32_t Symbol(uint32_t symbol, uint32_t extraBits = 0, uint32_t extra = 0) {
  return symbol | extraBits << 8 | extra << 16;
}

// Index of the first non-zero index at or after i (count when there is none).
inline size_t SkipZeros(const int32_t* indices, size_t i, size_t count) {
  while (i + 4 <= count && (indices[i] | indices[i + 1] | indices[i + 2] | indices[i + 3]) == 0) {
    i += 4;
  }
  while (i < count && indices[i] == 0) ++i;
  return i;
}

inline uint32_t IndexSymbol(int32_t p) {
  if (p >= kWsqFirstIndexSymbol - kWsqIndexSymbolZero &&
      p <= kWsqLastIndexSymbol - kWsqIndexSymbolZero) {
    return Symbol(uint32_t(kWsqIndexSymbolZero + p));
  }
  uint32_t magnitude = uint32_t(p < 0 ? -p : p);
  bool wide = magnitude > 255;
  return Symbol(uint32_t(p > 0 ? (wide ? kWsqPositiveIndex16 : kWsqPositiveIndex8)
                               : (wide ? kWsqNegativeIndex16 : kWsqNegativeIndex8)),
                wide ? 16 : 8, magnitude);
}

}  // namespace

BlockSymbols::BlockSymbols(uint32_t* out, uint32_t interval)
    : out_(out), interval_(interval), leftInInterval_(interval != 0 ? interval : SIZE_MAX) {}

void BlockSymbols::EmitRun() {
  while (run_ > 0) {
    uint32_t n = run_ > 65535 ? 65535u : uint32_t(run_);
    out_[written_++] = n <= kWsqLongestRunSymbol ? Symbol(n)
                       : n <= 255                ? Symbol(kWsqZeroRun8, 8, n)
                                                 : Symbol(kWsqZeroRun16, 16, n);
    run_ -= n;
  }
}

void BlockSymbols::AddWithin(const int32_t* indices, size_t count) {
  size_t i = 0;
  while (i < count) {
    size_t next = SkipZeros(indices, i, count);
    run_ += next - i;
    if (next == count) break;
    EmitRun();
    out_[written_++] = IndexSymbol(indices[next]);
    i = next + 1;
  }
}

void BlockSymbols::Add(const int32_t* indices, size_t count) {
  while (count > 0) {
    if (leftInInterval_ == 0) {  // another interval begins
      EmitRun();
      out_[written_++] = kWsqRestartMark;
      leftInInterval_ = interval_;
    }
    size_t n = count < leftInInterval_ ? count : leftInInterval_;
    AddWithin(indices, n);
    indices += n;
    count -= n;
    leftInInterval_ -= n;
  }
}

size_t BlockSymbols::Finish() {
  EmitRun();
  return written_;
}

void CountBlockSymbols(const uint32_t* symbols, size_t count, uint64_t counts[256]) {
  for (size_t i = 0; i < count; ++i) {
    if (symbols[i] != kWsqRestartMark) ++counts[symbols[i] & 0xFF];
  }
}

void WriteCodedBlock(const uint32_t* symbols, size_t count, const uint16_t code[256],
                     const uint8_t length[256], ByteWriter* writer) {
  if (writer->failed) return;
  uint64_t bits = 0;
  int pending = 0;
  uint8_t* out = writer->data;
  size_t at = writer->position;
  const size_t capacity = writer->capacity;
  bool ok = true;
  int restart = 0;
  // Every byte, the stuffed 00 included, is checked against the capacity.
  auto put = [&](uint32_t byte) {
    if (at >= capacity) {
      ok = false;
      return;
    }
    out[at++] = uint8_t(byte);
  };
  auto emitByte = [&](uint32_t byte) {
    put(byte);
    if (byte == kWsqMarkerPrefix) put(kWsqStuffedByte);
  };
  // The last byte of an interval filled up with 1 bits.
  auto pad = [&]() {
    if (pending > 0) {
      int fill = 8 - pending;
      bits = (bits << fill) | ((1u << fill) - 1);
      emitByte(uint32_t(bits) & 0xFF);
      pending = 0;
    }
  };
  for (size_t i = 0; i < count && ok; ++i) {
    const uint32_t s = symbols[i];
    if (s == kWsqRestartMark) {
      pad();
      put(kWsqMarkerPrefix);
      put(uint32_t(kWsqRst0 + (restart++ & 7)));
      continue;
    }
    const uint32_t symbol = s & 0xFF;
    const int extraBits = int(s >> 8 & 0xFF);
    bits = (bits << length[symbol]) | code[symbol];
    pending += length[symbol];
    if (extraBits != 0) {
      bits = (bits << extraBits) | (s >> 16);
      pending += extraBits;
    }
    while (pending >= 8) {
      pending -= 8;
      emitByte(uint32_t(bits >> pending) & 0xFF);
    }
  }
  pad();
  writer->position = at > capacity ? capacity : at;
  if (!ok) writer->failed = true;
}

}  // namespace kiv
