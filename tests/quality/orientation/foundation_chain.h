// Runs the foundation stages of the estimator in the driver's order on one image, keeping every
// intermediate plane in a buffer of exactly its size (so that the sanitizers see any access
// past a plane) and every scratch area exactly as large as its stage asks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "testkit/plane_views.h"
#include "quality/foundation/copy_background_flags.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/orientation/average_strengths.h"
#include "quality/orientation/build_foreground_mask.h"
#include "quality/orientation/classify_pixels.h"
#include "quality/orientation/compute_local_statistics.h"
#include "quality/orientation/downsample_plane.h"
#include "quality/orientation/drop_bright_cell_strengths.h"
#include "quality/orientation/estimate_half_directions.h"
#include "quality/orientation/prefilter_image.h"
#include "quality/orientation/quantize_direction_sectors.h"
#include "quality/orientation/reduce_directions_to_blocks.h"
#include "quality/orientation/smooth_block_directions.h"
#include "quality/orientation/smooth_strength.h"
#include "quality/orientation/upsample_plane.h"
#include "support/allocation.h"

namespace kiv {

using Plane = std::vector<uint8_t>;

// Scratch of exactly the size a stage asks for, from the library's allocation point (aligned
// as the stages expect).
class Scratch {
 public:
  explicit Scratch(size_t bytes) : data_(Allocate(bytes)) {}
  ~Scratch() { Release(data_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  void* get() { return data_; }

 private:
  void* data_;
};

// Sets each plane to cells zeros.
inline void ZeroPlanes(size_t cells, std::initializer_list<Plane*> planes) {
  for (Plane* p : planes) p->assign(cells, 0);
}

struct FoundationChain {
  EstimateDimensions size;
  Plane work, mean, deviation, classes, halfClass;
  Plane fine, coarse, fineStrength, coarseStrength;  // as estimated
  Plane meanStrength, halfDifference, strengthBefore, strength, fineFlagged, fineFull;
  Plane contrast, clarity, blockForeground, mask;
  Plane coarseFlagged, blockFineReduced, blockFineSmoothed, blockFine, blockCoarse, blockDifference,
      sectors;

  void Run(const uint8_t* input, int width, int height) {
    size = ComputeEstimateDimensions(width, height);
    const int w = size.width, h = size.height, w2 = size.w2, h2 = size.h2, bw = size.bw,
              bh = size.bh;
    const size_t n = size.fullCells, n2 = size.halfCells, nb = size.blockCells;
    work.assign(input, input + n);
    {
      Scratch s(PrefilterImageScratchSize(w, h));
      PrefilterImage(ViewOf(work, w, h), s.get());
    }
    ZeroPlanes(n, {&mean, &deviation});
    {
      Scratch s(ComputeLocalStatisticsScratchSize(w, h));
      ComputeLocalStatistics(ViewOf(work, w, h), kLocalStatisticsRadius, ViewOf(mean, w, h),
                             ViewOf(deviation, w, h), s.get());
    }
    classes = work;
    ClassifyPixels(ViewOf(mean, w, h), ViewOf(deviation, w, h), kBrightnessThresholdNone,
                   ViewOf(classes, w, h));
    halfClass.assign(n2, 0);
    DownsamplePlane(ViewOf(classes, w, h), ViewOf(halfClass, w2, h2));
    ZeroPlanes(n2, {&fine, &coarse, &fineStrength, &coarseStrength});
    {
      Scratch s(EstimateHalfDirectionsScratchSize(w2, h2));
      EstimateHalfDirections(ViewOf(work, w, 2 * h2), ViewOf(halfClass, w2, h2),
                             ViewOf(fine, w2, h2), ViewOf(coarse, w2, h2),
                             ViewOf(fineStrength, w2, h2), ViewOf(coarseStrength, w2, h2), s.get());
    }
    ZeroPlanes(n2, {&meanStrength, &strength});
    AverageStrengths(ViewOf(fineStrength, w2, h2), ViewOf(coarseStrength, w2, h2),
                     ViewOf(meanStrength, w2, h2), ViewOf(strength, w2, h2));
    halfDifference.assign(n2, 0);
    DirectionDifference(ViewOf(fine, w2, h2), ViewOf(coarse, w2, h2),
                        ViewOf(halfDifference, w2, h2));
    DropBrightCellStrengths(ViewOf(halfClass, w2, h2), ViewOf(halfDifference, w2, h2),
                            ViewOf(strength, w2, h2));
    strengthBefore = strength;
    fineFlagged = fine;
    {
      Scratch s(SmoothStrengthScratchSize(w2, h2, kStrengthSmoothingRadius));
      SmoothStrength(kStrengthSmoothingRadius, ViewOf(strength, w2, h2),
                     ViewOf(fineFlagged, w2, h2), s.get());
    }
    fineFull.assign(n, 0);
    UpsamplePlane(ViewOf(fineFlagged, w2, h2), ViewOf(fineFull, w, h));
    ZeroPlanes(nb, {&contrast, &clarity, &blockForeground});
    mask.assign(n, 0);
    {
      Scratch s(BuildForegroundMaskScratchSize(w, h, bw, bh));
      BuildForegroundMask(ViewOf(work, w, h), ViewOf(meanStrength, w2, h2), ViewOf(fineFull, w, h),
                          ViewOf(contrast, bw, bh), ViewOf(clarity, bw, bh),
                          ViewOf(blockForeground, bw, bh), ViewOf(mask, w, h), s.get());
    }
    coarseFlagged = coarse;
    CopyBackgroundFlags(ViewOf(fineFlagged, w2, h2), ViewOf(coarseFlagged, w2, h2));
    blockFineReduced.assign(nb, 0);
    ReduceDirectionsToBlocks(ViewOf(fineFlagged, w2, h2), ViewOf(blockFineReduced, bw, bh));
    blockFine = blockFineReduced;
    {
      Scratch s(SmoothBlockDirectionsScratchSize(bw, bh));
      SmoothBlockDirections(kBlockSmoothingRadius, ViewOf(blockFine, bw, bh), s.get());
    }
    blockFineSmoothed = blockFine;
    blockCoarse.assign(nb, 0);
    ReduceDirectionsToBlocks(ViewOf(coarseFlagged, w2, h2), ViewOf(blockCoarse, bw, bh));
    CopyBackgroundFlags(ViewOf(blockCoarse, bw, bh), ViewOf(blockFine, bw, bh));
    blockDifference.assign(nb, 0);
    DirectionDifference(ViewOf(blockFine, bw, bh), ViewOf(blockCoarse, bw, bh),
                        ViewOf(blockDifference, bw, bh));
    sectors = blockCoarse;
    QuantizeDirectionSectors(ViewOf(sectors, bw, bh));
  }
};

}  // namespace kiv
