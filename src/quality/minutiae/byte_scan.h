// Finding the pixels of a row that pass a byte test, 64 at a time (internal helper of the
// thinning, labelling, counting and extraction loops). The masks follow the caller's vector
// level, chosen by the rule of every kernel table (KernelLevel): 64-bit word arithmetic here,
// SSE2 from byte_scan_sse2.h (x86 builds); both give the same masks. Unlike the other stages'
// kernels, the SSE2 masks are inlined into the loops that scan (a call per 64 pixels costs more
// than the mask), which SSE2 allows: it is part of every x86 target the library builds for.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include "support/vector_dispatch.h"

namespace kiv {

// Index of the lowest set bit of a non-zero word.
inline int LowestBit(uint64_t m) {
#if defined(_MSC_VER) && defined(_M_X64)
  unsigned long i;
  _BitScanForward64(&i, m);
  return static_cast<int>(i);
#elif defined(_MSC_VER)
  unsigned long i;
  if (_BitScanForward(&i, static_cast<unsigned long>(m))) return static_cast<int>(i);
  _BitScanForward(&i, static_cast<unsigned long>(m >> 32));
  return static_cast<int>(i) + 32;
#else
  return __builtin_ctzll(m);
#endif
}

enum class ByteTest { kBelow, kAtLeast, kEqual, kOdd };  // kOdd: bit 0 set (n is not used)

// The SSE2 masks (defined in byte_scan_sse2.h, on x86 builds only; named only there).
template <ByteTest test, int groups = 4>
inline uint64_t Mask64Sse2(const uint8_t* p, unsigned n);
inline void PixelClasses64Sse2(const uint8_t* p, unsigned fg, unsigned bg, uint64_t* fgBits,
                               uint64_t* bgBits);
inline bool OnlyTwoValues64Sse2(const uint8_t* p, uint8_t a, uint8_t b);
inline bool AnyAtLeast64Sse2(const uint8_t* p, unsigned n);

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

// Bit i set when byte i of word (little-endian order) passes the test against n: below n, at
// least n (for both, 1 <= n <= 255), equal to n, or odd.
template <ByteTest test>
inline uint64_t EightBits(uint64_t word, unsigned n) {
  if constexpr (test == ByteTest::kOdd) {
    return ((word & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
  }
  if (test == ByteTest::kEqual) word ^= 0x0101010101010101ull * (n & 0xFF);
  uint64_t high;
  if (test == ByteTest::kEqual || n <= 128) {
    high = BytesBelow(word, test == ByteTest::kEqual ? 1 : n);
  } else {
    // Below n > 128: the top bit is clear, or the low seven bits are below n - 128.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    const uint64_t lowAtLeast = (word | kHighBits) - (n - 128) * 0x0101010101010101ull;
    high = (~word | ~lowAtLeast) & kHighBits;
  }
  if (test == ByteTest::kAtLeast) high ^= 0x8080808080808080ull;
  // Gather bit 7 of every byte into one byte.
  return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

// Bit i set when byte p[i] (i below 16 x groups; groups 1, 2 or 4) passes the test, in plain
// code.
template <ByteTest test, int groups = 4>
inline uint64_t Mask64Plain(const uint8_t* p, unsigned n) {
  uint64_t mask = 0;
  for (int i = 0; i < 2 * groups; ++i) mask |= EightBits<test>(Load64(p + 8 * i), n) << (8 * i);
  return mask;
}

// The scans of one vector level, taken once per stage call.
struct ByteScan {
  static constexpr VectorLevel kWidest = VectorLevel::kSse2;
  VectorLevel level;  // the level of the masks: KernelLevel(level asked for, kWidest)
};
inline ByteScan ByteScanFor(VectorLevel level) { return {KernelLevel(level, ByteScan::kWidest)}; }
inline ByteScan CurrentByteScan() { return ByteScanFor(CurrentVectorLevel()); }

// Mask64Plain out of line (byte_scan.cpp): on x86 the plain masks stay out of the vector loops.
template <ByteTest test, int groups = 4>
uint64_t Mask64PlainCall(const uint8_t* p, unsigned n);

// Bit i set when byte p[i] (i = 0..63) passes the test against n; with groups 1 or 2 only the
// first 16 or 32 bytes are read and tested (the higher bits are 0).
template <ByteTest test, int groups = 4>
inline uint64_t Mask64(const uint8_t* p, unsigned n, ByteScan scan) {
  if constexpr (kX86VectorPaths) {
    return scan.level == VectorLevel::kSse2 ? Mask64Sse2<test, groups>(p, n)
                                            : Mask64PlainCall<test, groups>(p, n);
  } else {
    return Mask64Plain<test, groups>(p, n);
  }
}

// Whether any of the 64 bytes at p is at least n (1 <= n <= 255): one test for the whole
// stretch, for scans where most stretches hold no such byte.
inline bool AnyAtLeast64(const uint8_t* p, unsigned n, ByteScan scan) {
  if constexpr (kX86VectorPaths) {
    if (scan.level == VectorLevel::kSse2) return AnyAtLeast64Sse2(p, n);
  }
  return Mask64<ByteTest::kAtLeast>(p, n, scan) != 0;
}

// Foreground (below fg) and background (at least bg) bits of the 64 bytes at p.
inline void PixelClasses64(const uint8_t* p, unsigned fg, unsigned bg, ByteScan scan,
                           uint64_t* fgBits, uint64_t* bgBits) {
  if constexpr (kX86VectorPaths) {
    if (scan.level == VectorLevel::kSse2) {
      PixelClasses64Sse2(p, fg, bg, fgBits, bgBits);
      return;
    }
  }
  *fgBits = Mask64<ByteTest::kBelow>(p, fg, scan);
  *bgBits = Mask64<ByteTest::kAtLeast>(p, bg, scan);
}

// Whether each of the 64 bytes at p is a or b.
inline bool OnlyTwoValues64(const uint8_t* p, uint8_t a, uint8_t b, ByteScan scan) {
  if constexpr (kX86VectorPaths) {
    if (scan.level == VectorLevel::kSse2) return OnlyTwoValues64Sse2(p, a, b);
  }
  return (Mask64<ByteTest::kEqual>(p, a, scan) | Mask64<ByteTest::kEqual>(p, b, scan)) ==
         ~uint64_t{0};
}

// Bit i set when byte row[x + i] passes the test, for x + i < x1 (at most 64 bytes from x); bytes
// up to readableEnd may be read past x1 (null: nothing past x1 is read). Short windows read only
// 16 or 32 bytes.
template <ByteTest test>
inline uint64_t WindowMask64(const uint8_t* row, int x, int x1, unsigned n,
                             const uint8_t* readableEnd, ByteScan scan) {
  const uint8_t* p = row + x;
  const int count = x1 - x;
  if (count >= 64) return Mask64<test>(p, n, scan);
  const uint64_t keep = (uint64_t{1} << count) - 1;
  if (readableEnd != nullptr) {
    const long readable = readableEnd - p;
    if (count <= 16 && readable >= 16) return Mask64<test, 1>(p, n, scan) & keep;
    if (count <= 32 && readable >= 32) return Mask64<test, 2>(p, n, scan) & keep;
    if (readable >= 64) return Mask64<test>(p, n, scan) & keep;
  }
  // A neutral value that fails the test, then the remaining bytes.
  uint8_t tail[64];
  std::memset(tail,
              test == ByteTest::kBelow                               ? 255
              : test == ByteTest::kAtLeast || test == ByteTest::kOdd ? 0
                                                                     : (n + 1) & 0xFF,
              64);
  std::memcpy(tail, p, static_cast<size_t>(count));
  if (count <= 16) return Mask64<test, 1>(tail, n, scan);
  if (count <= 32) return Mask64<test, 2>(tail, n, scan);
  return Mask64<test>(tail, n, scan);
}

// Calls visit(x) for every x in [x0, x1), left to right, whose byte in row passes the test. The
// bytes are read 64 at a time before their pixels are visited, so visit may write pixel x but
// must leave the pixels ahead of it in the row as they were. visit returns nothing, or false to
// stop the scan (then the scan returns false). Bytes from row + x0 up to readableEnd may be read
// even past x1 (their bits are dropped), which spares short windows inside a plane a copy of
// their last bytes; with a null readableEnd nothing past x1 is read.
template <ByteTest test, typename Visit>
inline bool ForEachInWindowRow(const uint8_t* row, int x0, int x1, unsigned n,
                               const uint8_t* readableEnd, ByteScan scan, Visit visit) {
  for (int x = x0; x < x1; x += 64) {
    uint64_t m = WindowMask64<test>(row, x, x1, n, readableEnd, scan);
    while (m != 0) {
      const int i = LowestBit(m);
      m &= m - 1;
      if constexpr (std::is_same_v<decltype(visit(x + i)), bool>) {
        if (!visit(x + i)) return false;
      } else {
        visit(x + i);
      }
    }
  }
  return true;
}

// ForEachInWindowRow reading nothing past x1.
template <ByteTest test, typename Visit>
inline bool ForEachInRow(const uint8_t* row, int x0, int x1, unsigned n, ByteScan scan,
                         Visit visit) {
  return ForEachInWindowRow<test>(row, x0, x1, n, nullptr, scan, visit);
}

// ForEachInRow<ByteTest::kAtLeast> for rows where few bytes pass: each whole stretch of 64 bytes
// is tested at once first (visit returns nothing).
template <typename Visit>
inline void ForEachSparseInRow(const uint8_t* row, int x0, int x1, unsigned n, ByteScan scan,
                               Visit visit) {
  for (int x = x0; x < x1; x += 64) {
    if (x1 - x >= 64 && !AnyAtLeast64(row + x, n, scan)) continue;
    for (uint64_t m = WindowMask64<ByteTest::kAtLeast>(row, x, x1, n, nullptr, scan); m != 0;
         m &= m - 1)
      visit(x + LowestBit(m));
  }
}

}  // namespace kiv

#if KIV_X86_VECTOR_PATHS
#include "quality/minutiae/byte_scan_sse2.h"
#endif
