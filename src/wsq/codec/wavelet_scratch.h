// Working memory of the wavelet transform, allocated once per encode or decode by the driver:
// a strip buffer that holds a band of columns of one region while its columns are filtered in
// place, and the line buffers and extension maps of one row or column. Also what the forward
// and the inverse transform both do with them: placing a split line's two halves and copying a
// band of columns into the strip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wsq/codec/line_extension.h"
#include "wsq/codec/wsq_types.h"

namespace kiv {

struct WsqTransformScratch {
  double* strip = nullptr;  // stripCapacity entries
  size_t stripCapacity = 0;
  double* lineA = nullptr;  // lineCapacity entries each
  double* lineB = nullptr;
  double* lineC = nullptr;
  double* lineD = nullptr;
  double* signA = nullptr;
  double* signB = nullptr;
  int32_t* indexA = nullptr;
  int32_t* indexB = nullptr;
  int lineCapacity = 0;
};

// Columns per strip: as many as fit this many coefficients, at least kMinStripColumns.
constexpr size_t kStripCoefficients = 64 * 1024;
constexpr int kMinStripColumns = 32;

// Entries needed in each line buffer for an image whose longer side is longest.
inline int WaveletLineCapacity(int longest) { return longest + 2 * 256 + 8; }

// No strip is ever wider than the image, so a small image needs no more than its own size.
inline size_t WaveletStripCapacity(int width, int height) {
  size_t least = size_t(kMinStripColumns) * size_t(height);
  size_t capacity = least > kStripCoefficients ? least : kStripCoefficients;
  size_t whole = size_t(width) * size_t(height);
  return capacity < whole ? capacity : whole;
}

// Bytes of the line buffers and extension maps for a width x height transform.
inline size_t WaveletLineBytes(int width, int height) {
  int longest = width > height ? width : height;
  size_t line = size_t(WaveletLineCapacity(longest));
  return line * (6 * sizeof(double) + 2 * sizeof(int32_t));
}

// Bytes of scratch for a width x height transform: the strip, then the lines.
inline size_t WaveletScratchBytes(int width, int height) {
  return WaveletStripCapacity(width, height) * sizeof(double) + WaveletLineBytes(width, height);
}

// The scratch of a width x height transform with its strip (WaveletStripCapacity entries) and
// its lines (WaveletLineBytes, 8-byte aligned) where the caller places them.
inline WsqTransformScratch PlaceWaveletScratch(double* strip, void* lineMemory, int width,
                                               int height) {
  WsqTransformScratch s;
  int longest = width > height ? width : height;
  s.lineCapacity = WaveletLineCapacity(longest);
  s.stripCapacity = WaveletStripCapacity(width, height);
  s.strip = strip;
  double* d = static_cast<double*>(lineMemory);
  double** lines[6] = {&s.lineA, &s.lineB, &s.lineC, &s.lineD, &s.signA, &s.signB};
  for (double** line : lines) {
    *line = d;
    d += s.lineCapacity;
  }
  int32_t* i = reinterpret_cast<int32_t*>(d);
  s.indexA = i;
  s.indexB = i + s.lineCapacity;
  return s;
}

// Carves the scratch out of one block of WaveletScratchBytes(width, height) bytes.
inline WsqTransformScratch CarveWaveletScratch(void* block, int width, int height) {
  double* strip = static_cast<double*>(block);
  return PlaceWaveletScratch(strip, strip + WaveletStripCapacity(width, height), width, height);
}

// Columns of a strip for a region of the given height.
inline int StripColumns(const WsqTransformScratch& s, int height) {
  size_t columns = height > 0 ? s.stripCapacity / size_t(height) : size_t(kMinStripColumns);
  if (columns > 8) columns -= columns % 8;
  return int(columns);
}

// The halves of a line of n samples split once: n - n / 2 low-pass samples and n / 2 high-pass
// samples, the low-pass half first unless the line is inverted.
struct WsqHalves {
  int lowCount;
  int highCount;
  int lowStart;
  int highStart;
};

inline WsqHalves SplitHalves(int n, bool inverted) {
  const int lowCount = n - n / 2;
  const int highCount = n / 2;
  return {lowCount, highCount, inverted ? highCount : 0, inverted ? 0 : lowCount};
}

// Copies columns x0 .. x0 + columns - 1 of every row of region r into the strip, one strip row
// of stripWidth entries per region row.
inline void CopyColumnsToStrip(const double* plane, int stride, const WsqRect& r, int x0,
                               int columns, double* strip, int stripWidth) {
  for (int row = 0; row < r.height; ++row) {
    const double* src = plane + size_t(r.y + row) * stride + r.x + x0;
    double* dst = strip + size_t(row) * stripWidth;
    for (int i = 0; i < columns; ++i) dst[i] = src[i];
  }
}

}  // namespace kiv
