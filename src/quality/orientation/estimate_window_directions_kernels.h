// The row kernels of the window directions (internal to estimate_window_directions*.cpp), with
// int sums: plain in estimate_window_directions.cpp, SSE2 and AVX2 beside it.
#pragma once

#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

// addRow adds row qy of the differences to the padded column sums (sign 1) or removes it
// (sign -1), background cells and the outer columns left out; slideRow gives the four window
// sums of every cell of a row (cell after cell) from the column sums; resolveRow turns them into
// direction codes and strengths (single: the sums stay below 2^24 / 300, so that the divisions
// may go through floats; without it the vector kernels still take the floats for every group of
// cells whose own sums stay below that).
struct WindowDirectionKernels {
  static constexpr VectorLevel kWidest = VectorLevel::kAvx2;
  // The tables of the levels, each defined in its level's file.
  static const WindowDirectionKernels kPlain, kSse2, kAvx2;
  void (*addRow)(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
                 int sign);
  // addRow of row enter (sign 1), then of row leave (sign -1), in one pass.
  void (*moveRows)(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                   int enter, int leave);
  void (*slideRow)(const int* col, int* sums, int w2, int radius);
  void (*resolveRow)(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str, int w2,
                     long long flatLimit, bool single);
  // slideRow, then resolveRow (sums: their row of window sums, which the AVX2 kernel fills for
  // the row's last cells only).
  void (*slideResolveRow)(const int* col, int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                          int w2, int radius, long long flatLimit, bool single);
};

// The plain resolution of cells from .. w2 - 1 of a row (the vector kernels' last cells).
void ResolveDirectionRowPlain(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                              int from, int w2, long long flatLimit);

}  // namespace kiv
