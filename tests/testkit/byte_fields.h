// Byte buffers in the tests: the Bytes type and big-endian fields read from and appended to
// buffers. They are the tests' own, apart from the library's readers,
// so that a test reading a record the library wrote checks its byte order instead of sharing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivtest {

using Bytes = std::vector<uint8_t>;

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint64_t Be48(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 6; ++i) v = v << 8 | p[i];
  return v;
}

// The 32-bit field at byte at of a file's contents read into a string.
inline uint32_t Be32(const std::string& s, size_t at) {
  return Be32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// Appends the low `bytes` bytes of value, most significant first.
inline void AppendBigEndian(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace kivtest
