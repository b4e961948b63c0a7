// Contrast score per block: the mean absolute deviation of the block's pixels from
// the block mean (both sums divided by s x s), capped at 50 and scaled to 0..255; a deviation above
// 5 makes the block a foreground candidate. Columns and rows beyond the last full block belong to
// the last block column and row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

size_t ScoreBlockContrastScratchSize(int bw, int bh);

// Reads the work image (width x height); writes every cell of the block contrast and block
// foreground planes (bw x bh, blocks of s x s pixels). scratch: ScoreBlockContrastScratchSize
// bytes, aligned as Allocate returns.
void ScoreBlockContrast(ConstPlaneView work, int blockSize, PlaneView contrast,
                        PlaneView foreground, void* scratch);

}  // namespace kiv
