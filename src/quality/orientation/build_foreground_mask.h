// Foreground mask assembly: block contrast and clarity scores with their
// candidates (each cleaned), a full-scale candidate mask (enlarged candidates, or an enlarged
// fine direction of exactly 0), reduced back to blocks, cleaned, bridged, eroded, and enlarged
// to the full-scale foreground mask (255 finger, 0 background).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

size_t BuildForegroundMaskScratchSize(int width, int height, int bw, int bh);

// Reads the work image (width x height), the mean strength plane (w2 x h2) and the fine direction
// plane enlarged to full scale (width x height). Writes the block contrast, block clarity and
// block foreground planes (bw x bh, blocks of kBlockSize pixels; the foreground as left after the
// erosion) and the foreground mask (width x height). scratch: BuildForegroundMaskScratchSize
// bytes, aligned as Allocate returns.
void BuildForegroundMask(ConstPlaneView work, ConstPlaneView meanStrength,
                         ConstPlaneView fineDirectionFull, PlaneView contrast, PlaneView clarity,
                         PlaneView blockForeground, PlaneView foregroundMask, void* scratch);

}  // namespace kiv
