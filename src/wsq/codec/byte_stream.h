// Bounds-checked big-endian byte access for the codec: a reader over an untrusted stream that
// never looks past its end, and a writer into a fixed-capacity buffer that never writes past
// it. Both remember the first failure, so a sequence of calls can be checked once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byte_order.h"

namespace kiv {

struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  bool failed = false;  // a read ran past the end

  size_t Remaining() const { return size - position; }
  uint32_t Read8() {
    if (position >= size) {
      failed = true;
      return 0;
    }
    return data[position++];
  }
  uint32_t Read16() {
    if (size - position < 2 || position > size) {
      failed = true;
      position = size;
      return 0;
    }
    uint32_t v = ReadBigEndian16(data + position);
    position += 2;
    return v;
  }
  uint32_t Read32() {
    uint32_t high = Read16();
    uint32_t low = Read16();
    return (high << 16) | low;
  }
  // Moves past count bytes; fails when fewer remain.
  void Skip(size_t count) {
    if (count > Remaining()) {
      failed = true;
      position = size;
      return;
    }
    position += count;
  }
};

struct ByteWriter {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t position = 0;
  bool failed = false;  // a write would have gone past the capacity

  void Write8(uint32_t v) {
    if (position >= capacity) {
      failed = true;
      return;
    }
    data[position++] = uint8_t(v);
  }
  void Write16(uint32_t v) {
    Write8(v >> 8);
    Write8(v);
  }
  void Write32(uint32_t v) {
    Write16(v >> 16);
    Write16(v);
  }
};

}  // namespace kiv
