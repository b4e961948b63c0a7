// Fixed-width integer fields in byte buffers: big-endian reads of 16 and 32 bits and writes of
// 16, 32 and 48 bits (the record's headers, the WSQ codec's segments), and the little-endian
// 16-bit fields of the minutiae template. Unchecked: the caller makes sure the bytes are there.
#pragma once

#include <cstdint>

namespace kiv {

inline uint16_t ReadBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline uint64_t ReadBigEndian48(const uint8_t* p) {
  return (uint64_t{ReadBigEndian16(p)} << 32) | ReadBigEndian32(p + 2);
}
inline void WriteBigEndian16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

inline void WriteBigEndian32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// Writes the low 48 bits of value, most significant byte first.
inline void WriteBigEndian48(uint8_t* p, uint64_t value) {
  for (int i = 5; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

inline uint16_t ReadLittleEndian16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void WriteLittleEndian16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace kiv
