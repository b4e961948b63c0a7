// Foreground mask assembly from the block scores and the enlarged fine directions.
#include "quality/orientation/build_foreground_mask.h"

#include <algorithm>

#include "quality/foundation/estimate_dimensions.h"
#include "quality/orientation/bridge_row_gaps.h"
#include "quality/orientation/clean_block_mask.h"
#include "quality/orientation/downsample_plane.h"
#include "quality/orientation/erode_block_mask.h"
#include "quality/orientation/score_block_clarity.h"
#include "quality/orientation/score_block_contrast.h"
#include "quality/orientation/upsample_plane.h"

namespace kiv {

size_t BuildForegroundMaskScratchSize(int width, int height, int bw, int bh) {
  (void)width;
  (void)height;
  return std::max(ScoreBlockContrastScratchSize(bw, bh), ErodeBlockMaskScratchSize(bw, bh));
}

void BuildForegroundMask(ConstPlaneView work, ConstPlaneView meanStrength,
                         ConstPlaneView fineDirectionFull, PlaneView contrast, PlaneView clarity,
                         PlaneView blockForeground, PlaneView foregroundMask, void* scratch) {
  if (work.width <= 0 || work.height <= 0 || blockForeground.width <= 0 ||
      blockForeground.height <= 0) {
    return;
  }
  ScoreBlockContrast(work, kBlockSize, contrast, blockForeground, scratch);
  CleanBlockMask(blockForeground);
  ScoreBlockClarity(meanStrength, kBlockSize, clarity, blockForeground);
  CleanBlockMask(blockForeground);

  // Candidate pixels: enlarged foreground blocks, and pixels whose enlarged fine direction is
  // exactly 0 (the uncovered last column and row of an odd size included).
  UpsamplePlane(blockForeground, foregroundMask);
  const size_t n = foregroundMask.Cells();
  for (size_t i = 0; i < n; ++i) {
    foregroundMask.data[i] =
        fineDirectionFull.data[i] == 0 || foregroundMask.data[i] == 255 ? 255 : 0;
  }
  DownsamplePlane(foregroundMask, blockForeground);

  CleanBlockMask(blockForeground);
  BridgeRowGaps(blockForeground);
  ErodeBlockMask(blockForeground, scratch);
  UpsamplePlane(blockForeground, foregroundMask);
}

}  // namespace kiv
