// Symbol choice: an index p in -73..74 (p != 0) is the symbol 180 + p; larger magnitudes use
// the escapes 101/102 (8 bits) and 103/104 (16 bits). A zero run of n is the symbol n up to 100,
// else 105 (8 bits) or 106 (16 bits); runs longer than 65535 are cut into several. A run still
// open at the end of the block or of a restart interval is emitted too.
#include "wsq/codec/encode_block.h"

#include <cstring>

#include "wsq/codec/lowest_set_bit.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {
namespace {

constexpr uint32_t Symbol(uint32_t symbol, uint32_t extraBits = 0, uint32_t extra = 0) {
  return symbol | extraBits << 8 | extra << 16;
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

void BlockSymbols::AddWithin(const int32_t* indices, const uint64_t* nonzero, size_t begin,
                             size_t end) {
  size_t at = begin;  // the zeros before at are counted in run_
  for (size_t word = begin / 64; word * 64 < end; ++word) {
    const size_t base = word * 64;
    uint64_t bits = nonzero[word];
    if (base < begin) bits &= ~uint64_t(0) << (begin - base);
    if (end - base < 64) bits &= (uint64_t(1) << (end - base)) - 1;
    while (bits != 0) {
      const size_t next = base + size_t(LowestSetBit(bits));
      bits &= bits - 1;
      run_ += next - at;
      EmitRun();
      out_[written_++] = IndexSymbol(indices[next]);
      at = next + 1;
    }
  }
  run_ += end - at;
}

void BlockSymbols::Add(const int32_t* indices, const uint64_t* nonzero, size_t count) {
  size_t at = 0;
  while (at < count) {
    if (leftInInterval_ == 0) {  // another interval begins
      EmitRun();
      out_[written_++] = kWsqRestartMark;
      leftInInterval_ = interval_;
    }
    size_t n = count - at < leftInInterval_ ? count - at : leftInInterval_;
    AddWithin(indices, nonzero, at, at + n);
    at += n;
    leftInInterval_ -= n;
  }
}

void BlockSymbols::Add(const int32_t* indices, size_t count) {
  uint64_t nonzero[64];  // the masks of 4096 indices at a time
  for (size_t start = 0; start < count; start += 4096) {
    const size_t n = count - start < 4096 ? count - start : 4096;
    for (size_t w = 0; w * 64 < n; ++w) nonzero[w] = 0;
    for (size_t i = 0; i < n; ++i) {
      nonzero[i / 64] |= uint64_t(indices[start + i] != 0) << (i % 64);
    }
    Add(indices + start, nonzero, n);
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
  // The bytes are gathered in a buffer of this call's own and handed over a chunk at a time, as
  // far as the capacity lets them: the codes and lengths are read beside it, never from where
  // the output goes.
  uint8_t chunk[1024];
  size_t used = 0;
  auto flush = [&]() {
    const size_t room = capacity - at;
    const size_t n = used < room ? used : room;
    std::memcpy(out + at, chunk, n);
    at += n;
    if (n < used) ok = false;
    used = 0;
  };
  auto put = [&](uint32_t byte) {
    chunk[used++] = uint8_t(byte);
    if (used == sizeof(chunk)) flush();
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
  if (ok) pad();
  if (ok) flush();
  writer->position = at;
  if (!ok) writer->failed = true;
}

}  // namespace kiv
