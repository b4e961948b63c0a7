// Byte buffers in the tests: the Bytes type, a big-endian field of a file's contents (read with
// the library's one reader, support/byte_order.h) and big-endian fields appended to buffers, of
// any width, for records and streams built by hand. A test that checks the byte order the
// library writes compares bytes with literal values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_order.h"

namespace kivtest {

using Bytes = std::vector<uint8_t>;

// The 32-bit big-endian field at byte at of a file's contents read into a string.
inline uint32_t BigEndian32At(const std::string& s, size_t at) {
  return kiv::ReadBigEndian32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// Appends the low `bytes` bytes of value, most significant first.
inline void AppendBigEndian(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace kivtest
