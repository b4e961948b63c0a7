// A WSQ stream built from a few bytes, for the tests and the import fuzzer's seeds: a frame of
// any size whose pixels all decode to 128, and comment segments of padding to reach a length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "testkit/byte_fields.h"

namespace kivtest {

// A transform table (filters of lowTaps and highTaps taps, both odd or both even), a
// quantization table whose bin widths are all zero (so no block is needed and every pixel
// decodes to 128), a frame of width x height and the padding bytes in comment segments of at
// most 60000 bytes each (none for no padding).
inline Bytes ZeroBinWsqStream(int width, int height, size_t padding, int lowTaps = 9,
                              int highTaps = 7) {
  Bytes s = {0xFF, 0xA0};
  // Stored as halves: (taps + 1) / 2 taps of each filter, of sign, exponent, 32-bit value.
  const int stored = (lowTaps + 1) / 2 + (highTaps + 1) / 2;
  const int length = 4 + 6 * stored;
  s.insert(s.end(), {0xFF, 0xA4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                     static_cast<uint8_t>(lowTaps), static_cast<uint8_t>(highTaps)});
  for (int i = 0; i < stored; ++i) {
    s.insert(s.end(), {0, 2, 0, 0, 0, static_cast<uint8_t>(10 + i % 64)});
  }
  s.insert(s.end(), {0xFF, 0xA5, 0x01, 0x85, 2, 0, 44});
  s.insert(s.end(), 64 * 6, 0);
  s.insert(s.end(),
           {0xFF, 0xA2, 0x00, 0x11, 0x00, 0xFF, static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width), 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
  while (padding > 0) {
    const size_t chunk = padding < 60000 ? padding : 60000;
    s.insert(s.end(),
             {0xFF, 0xA8, static_cast<uint8_t>((chunk + 2) >> 8), static_cast<uint8_t>(chunk + 2)});
    s.insert(s.end(), chunk, 0x41);
    padding -= chunk;
  }
  s.insert(s.end(), {0xFF, 0xA1});
  return s;
}

}  // namespace kivtest
