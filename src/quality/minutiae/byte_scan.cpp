// The plain masks of the byte scans as functions, for x86 builds, where the scans inline only
// their SSE2 masks.
#include "quality/minutiae/byte_scan.h"

namespace kiv {

template <ByteTest test>
uint64_t Mask64PlainCall(const uint8_t* p, unsigned n) {
  return Mask64Plain<test>(p, n);
}

template uint64_t Mask64PlainCall<ByteTest::kBelow>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kAtLeast>(const uint8_t* p, unsigned n);
template uint64_t Mask64PlainCall<ByteTest::kEqual>(const uint8_t* p, unsigned n);

}  // namespace kiv
