// The plain byte-scan kernels: 64-bit word arithmetic, eight bytes at a time.
#include "quality/minutiae/byte_scan.h"

namespace kiv {
namespace {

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

// Bit i set when byte p[i] (i = 0..63) passes the test against n: below n, at least n (for
// both, 1 <= n <= 255), or equal to n. Portable version.
template <ByteTest test>
uint64_t Mask64Plain(const uint8_t* p, unsigned n) {
  uint64_t mask = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t word = Load64(p + 8 * i);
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
    // Gather bit 7 of every byte into one byte (little-endian byte order).
    const uint64_t bits = ((high >> 7) * 0x0102040810204080ull) >> 56;
    mask |= bits << (8 * i);
  }
  return mask;
}


template <ByteTest test>
void MaskWordsPlain(const uint8_t* p, int words, unsigned n, uint64_t* masks) {
  for (int k = 0; k < words; ++k) masks[k] = Mask64Plain<test>(p + 64 * k, n);
}

void ClassesPlain(const uint8_t* p, int words, unsigned fg, unsigned bg, uint64_t* fgMasks,
                  uint64_t* bgMasks) {
  MaskWordsPlain<ByteTest::kBelow>(p, words, fg, fgMasks);
  MaskWordsPlain<ByteTest::kAtLeast>(p, words, bg, bgMasks);
}

constexpr ByteScanKernels kByteScanPlain = {MaskWordsPlain<ByteTest::kBelow>, MaskWordsPlain<ByteTest::kAtLeast>,
                                            MaskWordsPlain<ByteTest::kEqual>, ClassesPlain};

}  // namespace

const ByteScanKernels& ByteScanKernelsFor(VectorLevel level) {
#if KIV_X86_VECTOR_PATHS
  if (level != VectorLevel::kPlain) return kByteScanSse2;
#endif
  (void)level;
  return kByteScanPlain;
}

}  // namespace kiv
