// Foreground mask assembly from the block scores and the enlarged fine directions.
#include "quality/orientation/build_foreground_mask.h"

#include <algorithm>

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

void BuildForegroundMask(const uint8_t* work, int width, int height, const uint8_t* meanStrength,
                         int w2, int h2, const uint8_t* fineDirectionFull, uint8_t* contrast,
                         uint8_t* clarity, uint8_t* blockForeground, int bw, int bh, int s,
                         uint8_t* foregroundMask, void* scratch) {
  if (width <= 0 || height <= 0 || bw <= 0 || bh <= 0) return;
  ScoreBlockContrast(work, width, height, contrast, blockForeground, bw, bh, s, scratch);
  CleanBlockMask(blockForeground, bw, bh);
  ScoreBlockClarity(meanStrength, w2, h2, clarity, blockForeground, bw, bh, s);
  CleanBlockMask(blockForeground, bw, bh);

  // Candidate pixels: enlarged foreground blocks, and pixels whose enlarged fine direction is
  // exactly 0 (the uncovered last column and row of an odd size included).
  UpsamplePlane(blockForeground, bw, bh, foregroundMask, width, height);
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    foregroundMask[i] = fineDirectionFull[i] == 0 || foregroundMask[i] == 255 ? 255 : 0;
  }
  DownsamplePlane(foregroundMask, width, height, blockForeground, bw, bh);

  CleanBlockMask(blockForeground, bw, bh);
  BridgeRowGaps(blockForeground, bw, bh);
  ErodeBlockMask(blockForeground, bw, bh, scratch);
  UpsamplePlane(blockForeground, bw, bh, foregroundMask, width, height);
}

}  // namespace kiv
