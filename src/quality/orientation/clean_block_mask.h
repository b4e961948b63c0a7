// Keeps the large regions of the block foreground plane: four local labelling
// passes, a size threshold per label (2 x max(bw, bh) cells), then hole filling over 5 x 5
// neighbourhoods. Labels are bytes: once label 255 exists every further new region shares it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Rewrites the block foreground plane (bw x bh) in place: 255 or 0 everywhere on return.
void CleanBlockMask(PlaneView foreground);

}  // namespace kiv
