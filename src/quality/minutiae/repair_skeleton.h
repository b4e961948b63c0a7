// Skeleton repair schedule: labels the thinned skeleton, then repairs it block by block, starting
// with the blocks that hold the fewest endings and junctions (spur pruning, gap bridging and the
// bifurcation clean-up), in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Bytes of scratch memory RepairSkeleton needs: the special-pixel count, done, selection key and
// flag planes (one byte per block each), one byte per block row and a copy of one block's
// surroundings (40 x 40 bytes).
size_t RepairSkeletonScratchSize(int bw, int bh);

// Labels and repairs the 0/1 skeleton in image (width x height) in place. bw and bh are
// width / 8 and height / 8; scratch holds RepairSkeletonScratchSize bytes (its contents on entry
// do not matter). With a null scratch, or block counts that do not match the
// size, only the labelling is done.
void RepairSkeleton(PlaneView image, uint8_t* scratch);

}  // namespace kiv
