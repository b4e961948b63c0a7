// Runs the foundation stages of the estimator in the driver's order on one image, keeping every
// intermediate plane in a buffer of exactly its size (so that the sanitizers see any access
// past a plane) and every scratch area exactly as large as its stage asks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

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
      PrefilterImage(work.data(), w, h, s.get());
    }
    ZeroPlanes(n, {&mean, &deviation});
    {
      Scratch s(ComputeLocalStatisticsScratchSize(w, h));
      ComputeLocalStatistics(mean.data(), deviation.data(), work.data(), w, h,
                             kLocalStatisticsRadius, s.get());
    }
    classes = work;
    ClassifyPixels(classes.data(), mean.data(), deviation.data(), w, h, kBrightnessThresholdNone);
    halfClass.assign(n2, 0);
    DownsamplePlane(classes.data(), w, h, halfClass.data(), w2, h2);
    ZeroPlanes(n2, {&fine, &coarse, &fineStrength, &coarseStrength});
    {
      Scratch s(EstimateHalfDirectionsScratchSize(w2, h2));
      EstimateHalfDirections(work.data(), w, fine.data(), coarse.data(), fineStrength.data(),
                             coarseStrength.data(), halfClass.data(), w2, h2, s.get());
    }
    ZeroPlanes(n2, {&meanStrength, &strength});
    AverageStrengths(meanStrength.data(), strength.data(), fineStrength.data(),
                     coarseStrength.data(), w2, h2);
    halfDifference.assign(n2, 0);
    DirectionDifference(halfDifference.data(), fine.data(), coarse.data(), w2, h2);
    DropBrightCellStrengths(strength.data(), halfClass.data(), halfDifference.data(), w2, h2);
    strengthBefore = strength;
    fineFlagged = fine;
    {
      Scratch s(SmoothStrengthScratchSize(w2, h2, kStrengthSmoothingRadius));
      SmoothStrength(fineFlagged.data(), strength.data(), w2, h2, kStrengthSmoothingRadius,
                     s.get());
    }
    fineFull.assign(n, 0);
    UpsamplePlane(fineFlagged.data(), w2, h2, fineFull.data(), w, h);
    ZeroPlanes(nb, {&contrast, &clarity, &blockForeground});
    mask.assign(n, 0);
    {
      Scratch s(BuildForegroundMaskScratchSize(w, h, bw, bh));
      BuildForegroundMask(work.data(), w, h, meanStrength.data(), w2, h2, fineFull.data(),
                          contrast.data(), clarity.data(), blockForeground.data(), bw, bh,
                          kBlockSize, mask.data(), s.get());
    }
    coarseFlagged = coarse;
    CopyBackgroundFlags(coarseFlagged.data(), fineFlagged.data(), w2, h2);
    blockFineReduced.assign(nb, 0);
    ReduceDirectionsToBlocks(w2, h2, bw, bh, fineFlagged.data(), blockFineReduced.data());
    blockFine = blockFineReduced;
    {
      Scratch s(SmoothBlockDirectionsScratchSize(bw, bh));
      SmoothBlockDirections(blockFine.data(), bw, bh, kBlockSmoothingRadius, s.get());
    }
    blockFineSmoothed = blockFine;
    blockCoarse.assign(nb, 0);
    ReduceDirectionsToBlocks(w2, h2, bw, bh, coarseFlagged.data(), blockCoarse.data());
    CopyBackgroundFlags(blockFine.data(), blockCoarse.data(), bw, bh);
    blockDifference.assign(nb, 0);
    DirectionDifference(blockDifference.data(), blockFine.data(), blockCoarse.data(), bw, bh);
    sectors = blockCoarse;
    QuantizeDirectionSectors(bw, bh, sectors.data());
  }
};

}  // namespace kiv
