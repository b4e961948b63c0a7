// The half-scale direction field: directional differences once, then the fine
// direction plane and strength (window radius 3) and the coarse ones (radius 15).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

constexpr int kFineDirectionRadius = 3;
constexpr int kCoarseDirectionRadius = 15;

size_t EstimateHalfDirectionsScratchSize(int w2, int h2);

// Reads the work image (rows of width bytes) and the half class plane (w2 x h2); writes the four
// half-scale planes. The direction planes must hold 0 on entry. scratch:
// EstimateHalfDirectionsScratchSize bytes, aligned as Allocate returns.
void EstimateHalfDirections(const uint8_t* work, int width, uint8_t* fineDirection,
                            uint8_t* coarseDirection, uint8_t* fineStrength,
                            uint8_t* coarseStrength, const uint8_t* halfClass, int w2, int h2,
                            void* scratch);

}  // namespace kiv
