// The plain pixel kernel and the choice of the kernel for a vector level.
#include "wsq/codec/write_pixels.h"

namespace kiv {

namespace {

void WritePixelsPlain(const double* row, size_t count, double shift, double scale,
                      uint8_t* pixels) {
  for (size_t i = 0; i < count; ++i) pixels[i] = PixelOf(row[i], shift, scale);
}

}  // namespace

template <>
const WritePixelsKernels KernelsAt<WritePixelsKernels, VectorLevel::kPlain>::kernels = {
    WritePixelsPlain};
template <>
const WritePixelsKernels KernelsAt<WritePixelsKernels, VectorLevel::kSse2>::kernels = {
    WritePixelsPlain};

}  // namespace kiv
