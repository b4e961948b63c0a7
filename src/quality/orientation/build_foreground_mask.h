// Foreground mask assembly: block contrast and clarity scores with their
// candidates (each cleaned), a full-scale candidate mask (enlarged candidates, or an enlarged
// fine direction of exactly 0), reduced back to blocks, cleaned, bridged, eroded, and enlarged
// to the full-scale foreground mask (255 finger, 0 background).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

size_t BuildForegroundMaskScratchSize(int width, int height, int bw, int bh);

// Reads the work image (width x height), the mean strength plane (w2 x h2) and the fine direction
// plane enlarged to full scale (width x height). Writes the block contrast, block clarity and
// block foreground planes (bw x bh; the foreground as left after the erosion) and the foreground
// mask (width x height). scratch: BuildForegroundMaskScratchSize bytes, aligned as Allocate
// returns.
void BuildForegroundMask(const uint8_t* work, int width, int height, const uint8_t* meanStrength,
                         int w2, int h2, const uint8_t* fineDirectionFull, uint8_t* contrast,
                         uint8_t* clarity, uint8_t* blockForeground, int bw, int bh, int s,
                         uint8_t* foregroundMask, void* scratch);

}  // namespace kiv
