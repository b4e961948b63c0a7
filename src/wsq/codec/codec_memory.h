// Working memory of one encode: the coefficient plane, the transform's line buffers, and the
// index sequence (the encoder's symbols), which starts only after the transform and so shares
// its memory with the transform's strip. One uninitialised block from the library's allocation
// point (every part is written before it is read), released when it goes out of scope. Once the
// plane is quantized the encoder writes the stream over it.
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
  // had (or the sizes overflow). The strip is not to be used once an index is written.
  bool Reserve(int width, int height, size_t indexCount) {
    size_t pixels = size_t(width) * size_t(height);
    if (pixels > SIZE_MAX / 16 || indexCount > SIZE_MAX / 8) return false;
    size_t planeBytes = pixels * sizeof(double);
    size_t lineBytes = WaveletLineBytes(width, height);
    lineBytes += (8 - lineBytes % 8) % 8;
    const size_t stripBytes = WaveletStripCapacity(width, height) * sizeof(double);
    const size_t indexBytes = indexCount * sizeof(int32_t);
    block_ = static_cast<uint8_t*>(
        Allocate(planeBytes + lineBytes + (stripBytes > indexBytes ? stripBytes : indexBytes)));
    if (block_ == nullptr) return false;
    plane_ = reinterpret_cast<double*>(block_);
    uint8_t* shared = block_ + planeBytes + lineBytes;
    scratch_ =
        PlaceWaveletScratch(reinterpret_cast<double*>(shared), block_ + planeBytes, width, height);
    indices_ = reinterpret_cast<int32_t*>(shared);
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
