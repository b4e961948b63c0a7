// Direction code and strength per half-scale cell from the four directional
// differences summed over a (2a + 1) x (2a + 1) window (running sums; the outer ring of cells
// and background cells never contribute). Background cells only get bit 7 set in their direction
// byte and strength 254 (255 for class 255).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/vector_dispatch.h"

namespace kiv {

size_t EstimateWindowDirectionsScratchSize(int w2, int h2, int radius);

// Reads differences (4 x w2 x h2 bytes) and the half class plane; writes every strength cell and
// every direction cell (background cells: bit 7 is or-ed into the byte found there).
// scratch: EstimateWindowDirectionsScratchSize bytes, aligned as Allocate returns.
void EstimateWindowDirections(const uint8_t* differences, uint8_t* strength, uint8_t* direction,
                              const uint8_t* halfClass, int w2, int h2, int radius, void* scratch);

// The row kernels of the estimation with int sums, one set per vector level:
// addRow adds row qy of the differences to the padded column sums (sign 1) or removes it
// (sign -1), background cells and the outer columns left out; slideRow gives the four window
// sums of every cell of a row (cell after cell) from the column sums; resolveRow turns them into
// direction codes and strengths (single: the sums stay below 2^24 / 300, so that the divisions
// may go through floats).
struct WindowDirectionKernels {
  void (*addRow)(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2, int qy,
                 int sign);
  void (*slideRow)(const int* col, int* sums, int w2, int radius);
  void (*resolveRow)(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str, int w2,
                     long long flatLimit, bool single);
};
WindowDirectionKernels WindowDirectionKernelsFor(VectorLevel level);

void AddDifferenceRowPlain(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                           int qy, int sign);
void SlideWindowRowPlain(const int* col, int* sums, int w2, int radius);
// Resolves cells from .. w2 - 1.
void ResolveDirectionRowPlain(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                              int from, int w2, long long flatLimit);
void AddDifferenceRowSse2(int* col, const uint8_t* differences, const uint8_t* halfClass, int w2,
                          int qy, int sign);
void SlideWindowRowSse2(const int* col, int* sums, int w2, int radius);
void ResolveDirectionRowSse2(const int* sums, const uint8_t* cls, uint8_t* dir, uint8_t* str,
                             int w2, long long flatLimit, bool single);

}  // namespace kiv
