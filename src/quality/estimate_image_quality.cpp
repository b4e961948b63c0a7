// The quality estimator's pipeline: one line per stage, in the fixed order, on planes that the
// driver allocates once at the start (one block from the allocation point, carved into planes
// and one scratch area shared by the stages in turn) and releases before returning. Each result
// is shown to the optional observer. The driver's own measurements are in score_quality.cpp.
#include "quality/estimate_image_quality.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quality/foundation/copy_background_flags.h"
#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/minutiae/extract_minutiae.h"
#include "quality/minutiae/minutiae_template.h"
#include "quality/minutiae/repair_skeleton.h"
#include "quality/minutiae/score_minutiae_layout.h"
#include "quality/minutiae/thin_ridges.h"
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
#include "quality/ridgeflow/binarize_ridges.h"
#include "quality/ridgeflow/estimate_ridge_periods.h"
#include "quality/ridgeflow/find_singular_points.h"
#include "quality/ridgeflow/repair_singular_directions.h"
#include "quality/ridgeflow/smooth_along_ridges.h"
#include "quality/score_quality.h"
#include "support/allocation.h"
#include "support/floating_point_state.h"

namespace kiv {
namespace {

constexpr size_t kAlignment = 64;

size_t Max(size_t a, size_t b) { return a > b ? a : b; }

// Every buffer of one estimate, carved from one allocation.
struct Planes {
  // full scale
  uint8_t* work;
  uint8_t* mask;
  uint8_t* pixelClass;  // pixel classes, then the fine direction plane at full scale
  uint8_t* localMean;
  uint8_t* localDeviation;
  // half scale
  uint8_t* halfClass;
  uint8_t* fine;
  uint8_t* coarse;
  uint8_t* fineStrength;
  uint8_t* coarseStrength;
  uint8_t* meanStrength;
  uint8_t* strength;
  uint8_t* halfDifference;
  // block scale
  uint8_t* blockContrast;
  uint8_t* blockClarity;
  uint8_t* blockForeground;
  uint8_t* blockFine;
  uint8_t* blockCoarse;
  uint8_t* blockDifference;
  uint8_t* blockSector;
  uint8_t* blockPeriod;
  uint8_t* variation;
  // lists
  uint8_t* minutiaeTemplate;
  int32_t* minutiaeX;
  int32_t* minutiaeY;
  uint8_t* scratch;
};

// Scratch for the stage that needs the most; the stages run one after another.
size_t ScratchSize(const EstimateDimensions& s) {
  size_t n = 0;
  n = Max(n, PrefilterImageScratchSize(s.width, s.height));
  n = Max(n, ComputeLocalStatisticsScratchSize(s.width, s.height));
  n = Max(n, EstimateHalfDirectionsScratchSize(s.w2, s.h2));
  n = Max(n, SmoothStrengthScratchSize(s.w2, s.h2, kStrengthSmoothingRadius));
  n = Max(n, BuildForegroundMaskScratchSize(s.width, s.height, s.bw, s.bh));
  n = Max(n, SmoothBlockDirectionsScratchSize(s.bw, s.bh));
  n = Max(n, FindSingularPointsScratchSize(s.width, s.height));
  n = Max(n, RepairSingularDirectionsScratchSize(s.w2, s.h2));
  n = Max(n, SmoothAlongRidgesScratchSize(s.width, s.height));
  n = Max(n, EstimateRidgePeriodsScratchSize(s.width, s.height));
  n = Max(n, BinarizeRidgesScratchSize(s.width, s.height));
  n = Max(n, RepairSkeletonScratchSize(s.bw, s.bh));
  return n;
}

// Lays the planes out in one block; returns the block's size (with base null) or fills them.
// The size is summed in 64 bits, so that a 32-bit build sees a block too large for it.
uint64_t LayOut(const EstimateDimensions& s, size_t scratchSize, uint8_t* base, Planes* p) {
  uint64_t offset = 0;
  auto take = [&](size_t bytes) {
    uint8_t* at = base != nullptr ? base + offset : nullptr;
    offset += (static_cast<uint64_t>(bytes) + kAlignment - 1) / kAlignment * kAlignment;
    return at;
  };
  p->work = take(s.fullCells);
  p->mask = take(s.fullCells);
  p->pixelClass = take(s.fullCells);
  p->localMean = take(s.fullCells);
  p->localDeviation = take(s.fullCells);
  p->halfClass = take(s.halfCells);
  p->fine = take(s.halfCells);
  p->coarse = take(s.halfCells);
  p->fineStrength = take(s.halfCells);
  p->coarseStrength = take(s.halfCells);
  p->meanStrength = take(s.halfCells);
  p->strength = take(s.halfCells);
  p->halfDifference = take(s.halfCells);
  p->blockContrast = take(s.blockCells);
  p->blockClarity = take(s.blockCells);
  p->blockForeground = take(s.blockCells);
  p->blockFine = take(s.blockCells);
  p->blockCoarse = take(s.blockCells);
  p->blockDifference = take(s.blockCells);
  p->blockSector = take(s.blockCells);
  p->blockPeriod = take(s.blockCells);
  p->variation = take(s.blockCells);
  p->minutiaeTemplate = take(kMinutiaeTemplateSize);
  p->minutiaeX = reinterpret_cast<int32_t*>(take(kMinutiaePositionListSize * sizeof(int32_t)));
  p->minutiaeY = reinterpret_cast<int32_t*>(take(kMinutiaePositionListSize * sizeof(int32_t)));
  p->scratch = take(scratchSize);
  return offset;
}

// Calls to the observer, which may be absent.
struct Show {
  const EstimateObserver* o;
  void Bytes(const char* name, const uint8_t* data, int width, int height) const {
    if (o != nullptr && o->bytes != nullptr) o->bytes(o->context, name, data, width, height);
  }
  void Ints(const char* name, const int32_t* values, int count) const {
    if (o != nullptr && o->ints != nullptr) o->ints(o->context, name, values, count);
  }
  void Measurements(const QualityMeasurements& m) const {
    if (o != nullptr && o->measurements != nullptr) o->measurements(o->context, m);
  }
};

void Clear(int* quality, QualityDetails* details) {
  *quality = 0;
  *details = QualityDetails{};
}

}  // namespace

Status EstimateImageQuality(int width, int height, const uint8_t* pixels, int* quality,
                            QualityDetails* details, const EstimateObserver* observer) {
  LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (quality == nullptr || details == nullptr) return kBadArgument;
  Clear(quality, details);
  if (pixels == nullptr) return kBadArgument;
  if (width < kMinimumEstimateWidth || height < kMinimumEstimateHeight ||
      static_cast<int64_t>(width) * height > INT32_MAX) {
    return kUnsupportedSize;
  }
  const EstimateDimensions s = ComputeEstimateDimensions(width, height);
  const int w2 = s.w2, h2 = s.h2, bw = s.bw, bh = s.bh;

  // Every plane at once.
  Planes p;
  const size_t scratchSize = ScratchSize(s);
  const uint64_t total = LayOut(s, scratchSize, nullptr, &p);
  if (total > SIZE_MAX) return kNoMemory;
  uint8_t* block = static_cast<uint8_t*>(Allocate(static_cast<size_t>(total)));
  if (block == nullptr) return kNoMemory;
  LayOut(s, scratchSize, block, &p);
  std::memset(p.fine, 0, s.halfCells);
  std::memset(p.coarse, 0, s.halfCells);
  std::memset(p.minutiaeTemplate, 0, kMinutiaeTemplateSize);
  const Show show{observer};

  // Pre-filter.
  std::memcpy(p.work, pixels, s.fullCells);
  PrefilterImage(p.work, width, height, p.scratch);
  show.Bytes("work_prefiltered", p.work, width, height);

  // Local statistics and pixel classes. The statistics read the work image itself (no copy
  // into the class plane is needed: the classification writes every cell of it).
  ComputeLocalStatistics(p.localMean, p.localDeviation, p.work, width, height,
                         kLocalStatisticsRadius, p.scratch);
  show.Bytes("local_mean", p.localMean, width, height);
  show.Bytes("local_deviation", p.localDeviation, width, height);
  ClassifyPixels(p.pixelClass, p.localMean, p.localDeviation, width, height,
                 kBrightnessThresholdNone);
  show.Bytes("pixel_class", p.pixelClass, width, height);

  // Half class plane.
  DownsamplePlane(p.pixelClass, width, height, p.halfClass, w2, h2);
  show.Bytes("half_class", p.halfClass, w2, h2);

  // Fine and coarse half-scale directions.
  EstimateHalfDirections(p.work, width, p.fine, p.coarse, p.fineStrength, p.coarseStrength,
                         p.halfClass, w2, h2, p.scratch);
  show.Bytes("fine_direction", p.fine, w2, h2);
  show.Bytes("coarse_direction", p.coarse, w2, h2);
  show.Bytes("fine_strength", p.fineStrength, w2, h2);
  show.Bytes("coarse_strength", p.coarseStrength, w2, h2);

  // Strengths and the half direction difference.
  AverageStrengths(p.meanStrength, p.strength, p.fineStrength, p.coarseStrength, w2, h2);
  show.Bytes("mean_strength", p.meanStrength, w2, h2);
  DirectionDifference(p.halfDifference, p.fine, p.coarse, w2, h2);
  show.Bytes("half_direction_difference", p.halfDifference, w2, h2);
  DropBrightCellStrengths(p.strength, p.halfClass, p.halfDifference, w2, h2);
  show.Bytes("strength_before_smoothing", p.strength, w2, h2);
  SmoothStrength(p.fine, p.strength, w2, h2, kStrengthSmoothingRadius, p.scratch);
  show.Bytes("strength_smoothed", p.strength, w2, h2);
  show.Bytes("fine_direction_flagged", p.fine, w2, h2);

  // Fine directions at full scale (the pixel classes are no longer needed).
  uint8_t* fineFull = p.pixelClass;
  UpsamplePlane(p.fine, w2, h2, fineFull, width, height);
  show.Bytes("fine_direction_full", fineFull, width, height);

  // Foreground mask.
  BuildForegroundMask(p.work, width, height, p.meanStrength, w2, h2, fineFull, p.blockContrast,
                      p.blockClarity, p.blockForeground, bw, bh, kBlockSize, p.mask, p.scratch);
  show.Bytes("block_contrast", p.blockContrast, bw, bh);
  show.Bytes("block_clarity", p.blockClarity, bw, bh);
  show.Bytes("block_foreground", p.blockForeground, bw, bh);
  show.Bytes("foreground_mask", p.mask, width, height);

  // Foreground sums while the block contrast and clarity planes exist.
  QualityMeasurements m;
  SumForeground(pixels, p.mask, width, height, p.blockContrast, p.blockClarity, bw, bh, &m);
  show.Bytes("block_contrast_clarity_average", p.blockContrast, bw, bh);

  // Flags of the fine directions carried over to the coarse ones.
  CopyBackgroundFlags(p.coarse, p.fine, w2, h2);
  show.Bytes("coarse_direction_flagged", p.coarse, w2, h2);

  // Block direction planes.
  ReduceDirectionsToBlocks(w2, h2, bw, bh, p.fine, p.blockFine);
  show.Bytes("block_fine_direction_reduced", p.blockFine, bw, bh);
  SmoothBlockDirections(p.blockFine, bw, bh, kBlockSmoothingRadius, p.scratch);
  show.Bytes("block_fine_direction_smoothed", p.blockFine, bw, bh);
  ReduceDirectionsToBlocks(w2, h2, bw, bh, p.coarse, p.blockCoarse);
  show.Bytes("block_coarse_direction", p.blockCoarse, bw, bh);

  // Block flags and the block direction difference.
  CopyBackgroundFlags(p.blockFine, p.blockCoarse, bw, bh);
  show.Bytes("block_fine_direction", p.blockFine, bw, bh);
  DirectionDifference(p.blockDifference, p.blockFine, p.blockCoarse, bw, bh);
  show.Bytes("block_direction_difference", p.blockDifference, bw, bh);

  // Pixel counts.
  CountForegroundPixels(pixels, p.mask, width, height, p.blockDifference, bw, bh, p.halfDifference,
                        w2, h2, &m);

  // Singular points.
  SingularPointRecord singular;
  FindSingularPoints(width, height, p.blockFine, p.blockCoarse, p.fine, p.variation, &singular,
                     p.scratch);
  const int32_t singularInts[9] = {
      singular.coreX,         singular.coreY,         singular.reserved,
      singular.invertedCoreX, singular.invertedCoreY, singular.leftDeltaX,
      singular.leftDeltaY,    singular.rightDeltaX,   singular.rightDeltaY};
  show.Bytes("direction_variation", p.variation, bw, bh);
  show.Ints("singular_record", singularInts, 9);

  // Direction repair around the singular points.
  RepairSingularDirections(p.coarse, p.blockFine, p.blockCoarse, p.blockDifference, w2, h2,
                           singular, p.scratch);
  show.Bytes("coarse_direction_repaired", p.coarse, w2, h2);
  show.Bytes("block_coarse_direction_repaired", p.blockCoarse, bw, bh);
  show.Bytes("block_direction_difference_repaired", p.blockDifference, bw, bh);

  // Smoothing along the ridges.
  SmoothAlongRidges(width, height, p.work, p.coarse, p.scratch);
  show.Bytes("work_smoothed", p.work, width, height);

  // Block sectors.
  std::memcpy(p.blockSector, p.blockCoarse, s.blockCells);
  QuantizeDirectionSectors(bw, bh, p.blockSector);
  show.Bytes("block_sector", p.blockSector, bw, bh);

  // Ridge periods.
  EstimateRidgePeriods(width, height, p.work, p.blockSector, p.blockPeriod, p.scratch);
  show.Bytes("block_ridge_period", p.blockPeriod, bw, bh);

  // Two-level ridge image.
  BinarizeRidges(width, height, p.work, p.coarse, p.blockPeriod, p.scratch);
  show.Bytes("work_binarized", p.work, width, height);

  // Skeleton, repair, minutiae and their layout score.
  ThinRidges(width, height, p.work);
  show.Bytes("work_thinned", p.work, width, height);
  RepairSkeleton(width, height, bw, bh, p.work, p.scratch);
  show.Bytes("work_repaired_skeleton", p.work, width, height);
  ExtractMinutiae(width, height, bw, bh, p.work, p.blockSector, p.minutiaeTemplate,
                  kMinutiaeTemplateCapacity, p.coarse);
  show.Bytes("minutiae_template", p.minutiaeTemplate, static_cast<int>(kMinutiaeTemplateSize), 1);
  int minutiaeCount = 0;
  const int32_t minutiaeScore =
      ScoreMinutiaeLayout(p.minutiaeTemplate, p.minutiaeX, p.minutiaeY, &minutiaeCount);
  show.Ints("minutiae_x", p.minutiaeX, kMinutiaePositionListSize);
  show.Ints("minutiae_y", p.minutiaeY, kMinutiaePositionListSize);
  show.Ints("minutiae_count", &minutiaeCount, 1);
  show.Ints("minutiae_score", &minutiaeScore, 1);

  // Reference point, balance, ridge period, area and the score.
  FindReferencePoint(singularInts, p.minutiaeX, p.minutiaeY, minutiaeCount, p.variation, bw, bh,
                     &m);
  const int32_t balanceScore = MeasureBalance(p.mask, width, height, &m);
  SumRidgePeriods(p.mask, width, height, p.blockPeriod, bw, bh, &m);
  *quality = CombineQualityScore(width, height, balanceScore, minutiaeScore, &m, details);
  show.Measurements(m);

  Release(block);
  return kOk;
}

}  // namespace kiv
