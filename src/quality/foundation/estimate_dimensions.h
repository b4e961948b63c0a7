// The plane sizes of one estimate: the image (width x height), the half-scale planes
// (width / 2 x height / 2) and the block planes (one cell per 8 x 8 pixels, width / 8 x
// height / 8), with the cell count of each scale.
#pragma once

#include <cstddef>

namespace kiv {

constexpr int kBlockSize = 8;  // pixels per block side

struct EstimateDimensions {
  int width = 0, height = 0;
  int w2 = 0, h2 = 0;  // half scale
  int bw = 0, bh = 0;  // block scale
  size_t fullCells = 0, halfCells = 0, blockCells = 0;
};

// The dimensions for an image of width x height pixels (both positive).
inline EstimateDimensions ComputeEstimateDimensions(int width, int height) {
  EstimateDimensions d;
  d.width = width;
  d.height = height;
  d.w2 = width / 2;
  d.h2 = height / 2;
  d.bw = width / kBlockSize;
  d.bh = height / kBlockSize;
  d.fullCells = static_cast<size_t>(d.width) * d.height;
  d.halfCells = static_cast<size_t>(d.w2) * d.h2;
  d.blockCells = static_cast<size_t>(d.bw) * d.bh;
  return d;
}

}  // namespace kiv
