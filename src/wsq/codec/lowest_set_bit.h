// The position of the lowest set bit of a 64-bit mask, for the loops that visit the non-zero
// indices of a row by their masks (internal to the encoder's files; internal linkage, since the
// AVX2 files compile their own copy).
#pragma once

#include <cstdint>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace kiv {
namespace {

// Of a non-zero word.
inline int LowestSetBit(uint64_t bits) {
#if defined(_MSC_VER) && defined(_M_X64)
  unsigned long i;
  _BitScanForward64(&i, bits);
  return int(i);
#elif defined(_MSC_VER)
  unsigned long i;
  if (_BitScanForward(&i, static_cast<unsigned long>(bits))) return int(i);
  _BitScanForward(&i, static_cast<unsigned long>(bits >> 32));
  return int(i) + 32;
#else
  return __builtin_ctzll(bits);
#endif
}

}  // namespace
}  // namespace kiv
