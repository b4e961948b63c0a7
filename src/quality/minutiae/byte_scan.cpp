// The plain masks of the byte scans as functions, for x86 builds, where the scans inline only
// their SSE2 masks.
#include "quality/minutiae/byte_scan.h"

namespace kiv {

template <ByteTest test, int groups>
uint64_t Mask64PlainCall(const uint8_t* p, unsigned n) {
  return Mask64Plain<test, groups>(p, n);
}

template uint64_t Mask64PlainCall<ByteTest::kBelow, 1>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kBelow, 2>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kBelow, 4>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kAtLeast, 1>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kAtLeast, 2>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kAtLeast, 4>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kEqual, 1>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kEqual, 2>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kEqual, 4>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kOdd, 1>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kOdd, 2>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kOdd, 4>(const uint8_t* p, unsigned n);

}  // namespace kiv
