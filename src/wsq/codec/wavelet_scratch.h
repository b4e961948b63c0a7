// Working memory of the wavelet transform, allocated once per encode or decode by the driver:
// a second coefficient plane (each pass of a split reads one plane and writes the other) and
// the line buffers and extension maps of one row or column.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/line_extension.h"

namespace kiv {

struct WsqTransformScratch {
  double* plane = nullptr;   // width x height
  double* lineA = nullptr;   // lineCapacity each
  double* lineB = nullptr;
  double* signA = nullptr;
  double* signB = nullptr;
  int32_t* indexA = nullptr;
  int32_t* indexB = nullptr;
  int lineCapacity = 0;
};

// Entries needed in each line buffer for an image whose longer side is longest.
inline int WaveletLineCapacity(int longest) { return longest + 2 * 256 + 8; }

// Bytes of scratch for a width x height transform (plane plus line buffers).
inline size_t WaveletScratchBytes(int width, int height) {
  int longest = width > height ? width : height;
  size_t line = size_t(WaveletLineCapacity(longest));
  return size_t(width) * size_t(height) * sizeof(double) + line * (4 * sizeof(double) + 2 * sizeof(int32_t));
}

// Carves the scratch out of one block of WaveletScratchBytes(width, height) bytes.
inline WsqTransformScratch CarveWaveletScratch(void* block, int width, int height) {
  WsqTransformScratch s;
  int longest = width > height ? width : height;
  s.lineCapacity = WaveletLineCapacity(longest);
  double* d = static_cast<double*>(block);
  s.plane = d;
  d += size_t(width) * size_t(height);
  s.lineA = d;
  d += s.lineCapacity;
  s.lineB = d;
  d += s.lineCapacity;
  s.signA = d;
  d += s.lineCapacity;
  s.signB = d;
  d += s.lineCapacity;
  int32_t* i = reinterpret_cast<int32_t*>(d);
  s.indexA = i;
  s.indexB = i + s.lineCapacity;
  return s;
}

}  // namespace kiv
