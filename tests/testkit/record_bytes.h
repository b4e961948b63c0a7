// Hand-built finger image record bytes for tests: a general header and views given field by
// field, so that tests can write records the writer would refuse (other counts of views, odd
// compression codes, wrong lengths); byte patterns; exact-size heap copies.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "testkit/byte_fields.h"

namespace kivtest {

struct TestView {
  uint8_t fingerPosition = 1;
  uint8_t countOfViews = 1;
  uint8_t viewNumber = 1;
  uint16_t width = 0;
  uint16_t height = 0;
  Bytes data;
  // When set, written as the view length instead of 14 + data size.
  int64_t lengthOverride = -1;
  uint8_t quality = 50;
};

inline Bytes RecordBytes(uint8_t fingers, uint8_t compression, const std::vector<TestView>& views) {
  Bytes out = {'F', 'I', 'R', 0, '0', '1', '0', 0};
  uint64_t total = 32;
  for (const TestView& v : views) total += 14 + v.data.size();
  AppendBigEndian(out, total, 6);
  const Bytes rest = {0,    0, 0,    30, fingers, 1, 1,           0xF4, 1,
                      0xF4, 1, 0xF4, 1,  0xF4,    8, compression, 0,    0};
  out.insert(out.end(), rest.begin(), rest.end());
  for (const TestView& v : views) {
    const uint64_t length =
        v.lengthOverride >= 0 ? static_cast<uint64_t>(v.lengthOverride) : 14 + v.data.size();
    AppendBigEndian(out, length, 4);
    out.insert(out.end(), {v.fingerPosition, v.countOfViews, v.viewNumber, v.quality, 0});
    AppendBigEndian(out, v.width, 2);
    AppendBigEndian(out, v.height, 2);
    out.push_back(0);
    out.insert(out.end(), v.data.begin(), v.data.end());
  }
  return out;
}

// Bytes 0, 1, 2, ... of the given size, offset by seed.
inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
  return out;
}

// The first length bytes in a heap block of exactly that size, so that any read past them is
// caught. new[] of 0 bytes still gives a pointer, to a block the sanitizer lets nobody read.
inline std::unique_ptr<uint8_t[]> ExactCopy(const Bytes& bytes, size_t length) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[length]);
  if (length != 0) std::memcpy(exact.get(), bytes.data(), length);
  return exact;
}

}  // namespace kivtest
