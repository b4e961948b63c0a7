// The plain pixel kernel and the choice of the kernel for a vector level.
#include "wsq/codec/write_pixels.h"

namespace kiv {

void WritePixelsPlain(const double* row, size_t count, double shift, double scale,
                      uint8_t* pixels) {
  for (size_t i = 0; i < count; ++i) pixels[i] = PixelOf(row[i], shift, scale);
}

WritePixelsKernel WritePixelsFor(VectorLevel level) {
  if constexpr (kX86VectorPaths) {
    if (level == VectorLevel::kAvx2) return WritePixelsAvx2;
  }
  return WritePixelsPlain;
}

}  // namespace kiv
