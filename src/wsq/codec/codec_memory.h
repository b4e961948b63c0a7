// Working memory of one encode or decode: the coefficient plane, the transform's scratch and the
// index sequence (the encoder's symbols), taken from the library's allocation point as one
// uninitialised block (every part is written before it is read) and released when it goes out of
// scope.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/allocation.h"
#include "wsq/codec/wavelet_scratch.h"

namespace kiv {

class CodecWorkMemory {
 public:
  CodecWorkMemory() = default;
  ~CodecWorkMemory() { Release(block_); }
  CodecWorkMemory(const CodecWorkMemory&) = delete;
  CodecWorkMemory& operator=(const CodecWorkMemory&) = delete;

  // Takes the memory for a width x height image and indexCount indices; false when it cannot be
  // had (or the sizes overflow).
  bool Reserve(int width, int height, size_t indexCount) {
    size_t pixels = size_t(width) * size_t(height);
    if (pixels > SIZE_MAX / 16 || indexCount > SIZE_MAX / 8) return false;
    size_t planeBytes = pixels * sizeof(double);
    size_t scratchBytes = WaveletScratchBytes(width, height);
    scratchBytes += (8 - scratchBytes % 8) % 8;
    block_ =
        static_cast<uint8_t*>(Allocate(planeBytes + scratchBytes + indexCount * sizeof(int32_t)));
    if (block_ == nullptr) return false;
    plane_ = reinterpret_cast<double*>(block_);
    scratch_ = CarveWaveletScratch(block_ + planeBytes, width, height);
    indices_ = reinterpret_cast<int32_t*>(block_ + planeBytes + scratchBytes);
    return true;
  }
  bool ok() const { return block_ != nullptr; }
  double* plane() { return plane_; }
  WsqTransformScratch* scratch() { return &scratch_; }
  int32_t* indices() { return indices_; }

 private:
  uint8_t* block_ = nullptr;
  double* plane_ = nullptr;
  int32_t* indices_ = nullptr;
  WsqTransformScratch scratch_;
};

}  // namespace kiv
