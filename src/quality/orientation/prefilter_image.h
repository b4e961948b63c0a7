// Cross-shaped smoothing of the input image before any analysis: every interior
// pixel becomes (up + left + 2 x centre + right + down) / 6 of the unfiltered values; the
// outermost rows and columns become 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

size_t PrefilterImageScratchSize(int width, int height);

// Smooths image (width x height) in place. scratch: PrefilterImageScratchSize bytes. Returns 0.
int PrefilterImage(PlaneView image, void* scratch);

}  // namespace kiv
