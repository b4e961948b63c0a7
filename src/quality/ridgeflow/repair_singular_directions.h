// Direction repair around singular points: copies the block fine directions over the coarse ones
// close to every singular point, and around the cores replaces coarse block directions by fine
// ones where the fine direction agrees better with a circular flow. Modifies the coarse direction
// plane (half scale), the block coarse direction plane and the block direction-difference plane;
// reads the block fine direction plane and the singular point record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"
#include "quality/ridgeflow/singular_point_record.h"

namespace kiv {

// The code expected at block (bx, by) for a circular flow about the point (px, py) with reference
// angle t (0..239): the tangent code when the block centre lies 28 to 70 pixels from the point and
// at least 90 degrees from the reference direction, else 255.
int ExpectedCircularCode(int px, int py, int t, int bx, int by);

// Bytes of scratch RepairSingularDirections needs (the expectation plane).
size_t RepairSingularDirectionsScratchSize(int w2, int h2);

// coarse: w2 x h2; blockFine, blockCoarse, blockDifference: w2/4 x h2/4.
void RepairSingularDirections(ConstPlaneView blockFine, const SingularPointRecord& record,
                              PlaneView coarse, PlaneView blockCoarse, PlaneView blockDifference,
                              uint8_t* scratch);

}  // namespace kiv
