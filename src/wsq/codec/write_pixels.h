// The decoded image's pixels from one row of the inverse transform: floor(R v + M + 1/2) held
// to 0 .. 255, by the plain kernel or the AVX2 one (write_pixels_avx2.cpp, the same bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

inline uint8_t PixelOf(double value, double shift, double scale) {
  // floor(v) clamped to 0..255; from 0 up the conversion's truncation is the floor. (Written
  // so that even a value that is not a number would end as 0.)
  double v = scale * value + shift + 0.5;
  v = v >= 0.0 ? v : 0.0;
  v = v <= 255.0 ? v : 255.0;
  return uint8_t(int32_t(v));
}

using WritePixelsKernel = void (*)(const double* row, size_t count, double shift, double scale,
                                   uint8_t* pixels);
// The kernel table (the plain loop serves the SSE2 level too) and the kernel of a level.
struct WritePixelsKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const WritePixelsKernels kPlain, kSse2, kAvx2;
  WritePixelsKernel write;
};
inline WritePixelsKernel WritePixelsFor(VectorLevel level) {
  return KernelsFor<WritePixelsKernels>(level).write;
}

}  // namespace kiv
