// Local mean and local mean absolute deviation over a (2r + 1) x (2r + 1) window
// clipped at the image border. The deviation of a pixel sums |image(p) - mean(p)| over its window,
// each window pixel p taken with its own local mean. Both are running sums over column sums,
// so the cost per pixel does not depend on the radius.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// The window radius the estimate uses (17 x 17 pixels).
constexpr int kLocalStatisticsRadius = 8;

size_t ComputeLocalStatisticsScratchSize(int width, int height);

// Reads image (width x height); writes the mean and deviation planes (same size) completely.
// radius >= 0. scratch: ComputeLocalStatisticsScratchSize bytes, aligned as Allocate returns.
void ComputeLocalStatistics(ConstPlaneView image, int radius, PlaneView mean, PlaneView deviation,
                            void* scratch);

}  // namespace kiv
