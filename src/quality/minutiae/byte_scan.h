// Finding the pixels of a row that pass a byte test, 64 at a time (internal helper of the
// thinning, labelling, counting and extraction loops). The masks come from kernels of the
// process's vector level: 64-bit word arithmetic in byte_scan.cpp, SSE2 in byte_scan_sse2.cpp;
// both give the same masks.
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

enum class ByteTest { kBelow, kAtLeast, kEqual };

// Masks of words consecutive 64-byte words from p (all their bytes are read): bit i of masks[k]
// set when byte p[64 k + i] passes the test against n (below n or at least n: 1 <= n <= 255;
// equal to n).
using ByteMaskKernel = void (*)(const uint8_t* p, int words, unsigned n, uint64_t* masks);

// The kernels of one vector level; classes gives the masks below fg and at least bg at once.
struct ByteScanKernels {
  ByteMaskKernel below;
  ByteMaskKernel atLeast;
  ByteMaskKernel equal;
  void (*classes)(const uint8_t* p, int words, unsigned fg, unsigned bg, uint64_t* fgMasks,
                  uint64_t* bgMasks);
};
const ByteScanKernels& ByteScanKernelsFor(VectorLevel level);
extern const ByteScanKernels kByteScanSse2;

template <ByteTest test>
inline ByteMaskKernel MaskKernel(const ByteScanKernels& kernels) {
  return test == ByteTest::kBelow ? kernels.below : test == ByteTest::kAtLeast ? kernels.atLeast : kernels.equal;
}

// The mask kernel of a test on the calling thread's vector level.
template <ByteTest test>
inline ByteMaskKernel CurrentMaskKernel() {
  return MaskKernel<test>(ByteScanKernelsFor(CurrentVectorLevel()));
}

// Bit i set when byte row[x + i] passes the test, for x + i < x1 (at most 64 bytes from x); bytes
// up to readableEnd may be read past x1 (null: nothing past x1 is read).
template <ByteTest test>
inline uint64_t WindowMask64(const uint8_t* row, int x, int x1, unsigned n, const uint8_t* readableEnd,
                             ByteMaskKernel mask) {
  const uint8_t* p = row + x;
  uint64_t bits;
  if (x1 - x >= 64) {
    mask(p, 1, n, &bits);
    return bits;
  }
  if (readableEnd != nullptr && readableEnd - p >= 64) {
    mask(p, 1, n, &bits);
    return bits & ((uint64_t{1} << (x1 - x)) - 1);
  }
  // A neutral value that fails the test, then the remaining bytes.
  uint8_t tail[64];
  std::memset(tail, test == ByteTest::kBelow ? 255 : test == ByteTest::kAtLeast ? 0 : (n + 1) & 0xFF, 64);
  std::memcpy(tail, p, static_cast<size_t>(x1 - x));
  mask(tail, 1, n, &bits);
  return bits;
}

// Calls visit(x) for every x in [x0, x1), left to right, whose byte in row passes the test. The
// bytes are read up to 1024 at a time before their pixels are visited, so visit may write pixel
// x but must leave the pixels ahead of it in the row as they were. visit returns nothing, or
// false to stop the scan (then the scan returns false). Bytes from row + x0 up to readableEnd
// may be read even past x1 (their bits are dropped), which spares short windows inside a plane a
// copy of their last bytes; with a null readableEnd nothing past x1 is read.
template <ByteTest test, typename Visit>
inline bool ForEachInWindowRow(const uint8_t* row, int x0, int x1, unsigned n, const uint8_t* readableEnd,
                               Visit visit) {
  const ByteMaskKernel mask = CurrentMaskKernel<test>();
  constexpr int kChunkWords = 16;
  uint64_t masks[kChunkWords];
  for (int x = x0; x < x1;) {
    int words = (x1 - x) / 64;
    if (words > kChunkWords) words = kChunkWords;
    if (words > 0) {
      mask(row + x, words, n, masks);
    } else {
      masks[0] = WindowMask64<test>(row, x, x1, n, readableEnd, mask);
      words = 1;
    }
    for (int k = 0; k < words; ++k, x += 64) {
      for (uint64_t m = masks[k]; m != 0; m &= m - 1) {
        const int i = LowestBit(m);
        if constexpr (std::is_same_v<decltype(visit(x + i)), bool>) {
          if (!visit(x + i)) return false;
        } else {
          visit(x + i);
        }
      }
    }
  }
  return true;
}

// ForEachInWindowRow reading nothing past x1.
template <ByteTest test, typename Visit>
inline bool ForEachInRow(const uint8_t* row, int x0, int x1, unsigned n, Visit visit) {
  return ForEachInWindowRow<test>(row, x0, x1, n, nullptr, visit);
}

}  // namespace kiv
