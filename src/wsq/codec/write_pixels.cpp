// The plain pixel kernel and the choice of the kernel for a vector level.
#include "wsq/codec/write_pixels.h"

namespace kiv {

namespace {

void WritePixelsPlain(const double* row, size_t count, double shift, double scale,
                      uint8_t* pixels) {
  for (size_t i = 0; i < count; ++i) pixels[i] = PixelOf(row[i], shift, scale);
}

}  // namespace

const WritePixelsKernels WritePixelsKernels::kPlain = {WritePixelsPlain};
const WritePixelsKernels WritePixelsKernels::kSse2 = {WritePixelsPlain};

}  // namespace kiv
