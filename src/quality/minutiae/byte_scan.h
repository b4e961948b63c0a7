// Finding the pixels of a row below a threshold eight at a time (internal helper of the
// thinning, labelling and extraction loops).
#pragma once

#include <cstdint>
#include <cstring>

namespace kiv {

// Bit 7 of byte i set when byte i of word is below n (1 <= n <= 128); no borrow crosses bytes.
inline uint64_t BytesBelow(uint64_t word, unsigned n) {
  constexpr uint64_t kLowBits = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  const uint64_t t = (word | kHighBits) - n * kLowBits;
  return ~(t | word) & kHighBits;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Calls visit(x) for every x in [x0, x1), left to right, whose byte in row is below n (when
// below is true) or at least n (when below is false). Each 8-byte word is read once before its
// pixels are visited, so visit may write pixel x but no pixel ahead of it in the row.
template <bool below, typename Visit>
inline void ForEachInRow(const uint8_t* row, int x0, int x1, unsigned n, Visit visit) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    uint64_t m = BytesBelow(Load64(row + x), n);
    if (!below) m ^= kHighBits;
    while (m != 0) {
      const int i = __builtin_ctzll(m) >> 3;
      m &= m - 1;
      visit(x + i);
    }
  }
  for (; x < x1; ++x) {
    if ((row[x] < n) == below) visit(x);
  }
}

// Calls visit(x) for every x in [x0, x1], both ends included, left to right, whose byte in row
// equals value; visit returns false to stop the scan. Returns false when it was stopped.
template <typename Visit>
inline bool ForEachEqualInRow(const uint8_t* row, int x0, int x1, uint8_t value, Visit visit) {
  const uint64_t pattern = 0x0101010101010101ull * value;
  int x = x0;
  for (; x + 8 <= x1 + 1; x += 8) {
    uint64_t m = BytesBelow(Load64(row + x) ^ pattern, 1);
    while (m != 0) {
      const int i = __builtin_ctzll(m) >> 3;
      m &= m - 1;
      if (!visit(x + i)) return false;
    }
  }
  for (; x <= x1; ++x) {
    if (row[x] == value && !visit(x)) return false;
  }
  return true;
}

}  // namespace kiv
