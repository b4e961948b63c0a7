// The quality estimator's pipeline: one line per stage, in the fixed order, on planes that the
// driver allocates once at the start and releases before returning: one block from the
// allocation point, in which planes that are never needed at the same time share memory (the
// layout is in LayOutShared). Each result is shown to the optional observer. The driver's own
// measurements are in score_quality.cpp.
#include "quality/estimate_image_quality.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quality/foundation/copy_background_flags.h"
#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/foundation/plane_view.h"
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
uint64_t Aligned(uint64_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

// Every buffer of one estimate.
struct Planes {
  // full scale
  PlaneView work;
  PlaneView mask;
  PlaneView pixelClass;  // pixel classes, then the fine direction plane at full scale
  PlaneView localMean;
  PlaneView localDeviation;
  // half scale
  PlaneView halfClass;
  PlaneView fine;
  PlaneView coarse;
  PlaneView fineStrength;
  PlaneView coarseStrength;
  PlaneView meanStrength;
  PlaneView strength;
  PlaneView halfDifference;
  // block scale
  PlaneView blockContrast;
  PlaneView blockClarity;
  PlaneView blockForeground;
  PlaneView blockFine;
  PlaneView blockCoarse;
  PlaneView blockDifference;
  PlaneView blockSector;
  PlaneView blockPeriod;
  PlaneView variation;
  // lists
  uint8_t* minutiaeTemplate;
  int32_t* minutiaeX;
  int32_t* minutiaeY;
  // Scratch of the stages, which run one after another; the foreground mask's stage has its
  // own (in the shared block the large scratch then holds the full-scale fine directions).
  uint8_t* scratch;
  uint8_t* maskScratch;
};

// Scratch for the stage that needs the most.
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

// The block-scale planes and the lists, each from take(bytes); the same in both layouts.
template <typename Take>
void LayOutBlocksAndLists(const EstimateDimensions& s, Take take, Planes* p) {
  auto block = [&] { return PlaneView{take(s.blockCells), s.bw, s.bh}; };
  p->blockContrast = block();
  p->blockClarity = block();
  p->blockForeground = block();
  p->blockFine = block();
  p->blockCoarse = block();
  p->blockDifference = block();
  p->blockSector = block();
  p->blockPeriod = block();
  p->variation = block();
  p->minutiaeTemplate = take(kMinutiaeTemplateSize);
  p->minutiaeX = reinterpret_cast<int32_t*>(take(kMinutiaePositionListSize * sizeof(int32_t)));
  p->minutiaeY = reinterpret_cast<int32_t*>(take(kMinutiaePositionListSize * sizeof(int32_t)));
}

// Every plane, list and scratch in a buffer of its own, each from take(bytes).
template <typename Take>
void LayOutSeparate(const EstimateDimensions& s, size_t scratchSize, Take take, Planes* p) {
  auto full = [&] { return PlaneView{take(s.fullCells), s.width, s.height}; };
  auto half = [&] { return PlaneView{take(s.halfCells), s.w2, s.h2}; };
  p->work = full();
  p->mask = full();
  p->pixelClass = full();
  p->localMean = full();
  p->localDeviation = full();
  p->halfClass = half();
  p->fine = half();
  p->coarse = half();
  p->fineStrength = half();
  p->coarseStrength = half();
  p->meanStrength = half();
  p->strength = half();
  p->halfDifference = half();
  LayOutBlocksAndLists(s, take, p);
  p->scratch = take(scratchSize);
  p->maskScratch = p->scratch;
}

// The shared block: four regions, each holding in turn planes that are never needed at the same
// time (each written only after the one before it was last read), so that an estimate needs a
// little over four bytes a pixel instead of eight.
//   work         the work image, from the copy of the pixels to the minutiae
//   regionA      local mean; then fine and coarse directions, mean strength and half direction
//                difference in its quarters
//   regionB      local deviation; then fine strength, coarse strength, strength and the half
//                classes in its quarters; then the foreground mask, to the end
//   regionC      the stages' scratch; the pixel classes between the classification and the half
//                class plane; the full-scale fine directions between their enlargement and the
//                foreground mask
// then the block planes, the lists and the foreground mask's scratch. With work given (memory
// lent to the call) the block has no work region. Returns the block's size; base null only
// measures.
uint64_t LayOutShared(const EstimateDimensions& s, size_t scratchSize, uint8_t* work, uint8_t* base,
                      Planes* p) {
  const uint64_t full = Aligned(s.fullCells);
  const uint64_t half = Aligned(s.halfCells);
  const uint64_t regionA = work != nullptr ? 0 : full;
  const uint64_t regionB = regionA + Aligned(Max(full, 4 * half));
  const uint64_t regionC = regionB + Aligned(Max(full, 4 * half));
  uint64_t offset = regionC + Aligned(Max(full, scratchSize));
  auto at = [&](uint64_t o) { return base != nullptr ? base + o : nullptr; };
  auto fullAt = [&](uint64_t o) { return PlaneView{at(o), s.width, s.height}; };
  auto halfAt = [&](uint64_t o) { return PlaneView{at(o), s.w2, s.h2}; };
  p->work = work != nullptr ? PlaneView{work, s.width, s.height} : fullAt(0);
  p->localMean = fullAt(regionA);
  p->fine = halfAt(regionA);
  p->coarse = halfAt(regionA + half);
  p->meanStrength = halfAt(regionA + 2 * half);
  p->halfDifference = halfAt(regionA + 3 * half);
  p->localDeviation = fullAt(regionB);
  p->fineStrength = halfAt(regionB);
  p->coarseStrength = halfAt(regionB + half);
  p->strength = halfAt(regionB + 2 * half);
  p->halfClass = halfAt(regionB + 3 * half);
  p->mask = fullAt(regionB);
  p->scratch = at(regionC);
  p->pixelClass = fullAt(regionC);
  auto take = [&](size_t bytes) {
    uint8_t* part = at(offset);
    offset += Aligned(bytes);
    return part;
  };
  LayOutBlocksAndLists(s, take, p);
  p->maskScratch = take(BuildForegroundMaskScratchSize(s.width, s.height, s.bw, s.bh));
  return offset;
}

// The memory of one estimate's planes, released when it goes out of scope: one shared block, or
// one allocation of exactly its size per plane (separate: the sanitizers then see an access past
// any plane).
class PlaneMemory {
 public:
  PlaneMemory() = default;
  PlaneMemory(const PlaneMemory&) = delete;
  PlaneMemory& operator=(const PlaneMemory&) = delete;
  ~PlaneMemory() {
    for (int i = 0; i < count_; ++i) Release(parts_[i]);
    ReturnLentMemory(lent_);
  }

  // Fills p; false when the memory cannot be had. The block's size is summed in 64 bits, so
  // that a 32-bit build sees a block too large for it.
  bool Take(const EstimateDimensions& s, size_t scratchSize, bool separate, Planes* p) {
    if (separate) {
      bool failed = false;
      LayOutSeparate(
          s, scratchSize,
          [&](size_t bytes) {
            void* part = count_ < kMostParts ? Allocate(bytes) : nullptr;
            if (part == nullptr) failed = true;
            if (part != nullptr) parts_[count_++] = part;
            return static_cast<uint8_t*>(part);
          },
          p);
      return !failed;
    }
    // The work plane in memory lent to the call, when there is some (aligned as in the block).
    uint8_t* work = nullptr;
    if (s.fullCells <= SIZE_MAX - kAlignment) {
      lent_ = BorrowLentMemory(s.fullCells + kAlignment - 1);
      if (lent_ != nullptr) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(lent_);
        work = static_cast<uint8_t*>(lent_) + (kAlignment - at % kAlignment) % kAlignment;
      }
    }
    const uint64_t size = LayOutShared(s, scratchSize, work, nullptr, p);
    if (size > SIZE_MAX) return false;
    uint8_t* base = static_cast<uint8_t*>(Allocate(static_cast<size_t>(size)));
    if (base == nullptr) return false;
    parts_[count_++] = base;
    LayOutShared(s, scratchSize, work, base, p);
    return true;
  }

 private:
  void* lent_ = nullptr;
  static constexpr int kMostParts = 32;  // more than the planes, lists and scratch of Planes
  void* parts_[kMostParts] = {};
  int count_ = 0;
};

// Calls to the observer, which may be absent.
struct Show {
  const EstimateObserver* o;
  void Bytes(const char* name, const uint8_t* data, int width, int height) const {
    if (o != nullptr && o->bytes != nullptr) o->bytes(o->context, name, data, width, height);
  }
  void Plane(const char* name, ConstPlaneView plane) const {
    Bytes(name, plane.data, plane.width, plane.height);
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

  // Every plane at once.
  Planes p;
  PlaneMemory memory;
  const bool separate = observer != nullptr && observer->separatePlanes;
  if (!memory.Take(s, ScratchSize(s), separate, &p)) return kNoMemory;
  std::memset(p.minutiaeTemplate, 0, kMinutiaeTemplateSize);
  const Show show{observer};
  const ConstPlaneView image{pixels, width, height};

  // Pre-filter.
  std::memcpy(p.work.data, pixels, s.fullCells);
  PrefilterImage(p.work, p.scratch);
  show.Plane("work_prefiltered", p.work);

  // Local statistics and pixel classes. The statistics read the work image itself (no copy
  // into the class plane is needed: the classification writes every cell of it).
  ComputeLocalStatistics(p.work, kLocalStatisticsRadius, p.localMean, p.localDeviation, p.scratch);
  show.Plane("local_mean", p.localMean);
  show.Plane("local_deviation", p.localDeviation);
  ClassifyPixels(p.localMean, p.localDeviation, kBrightnessThresholdNone, p.pixelClass);
  show.Plane("pixel_class", p.pixelClass);

  // Half class plane.
  DownsamplePlane(p.pixelClass, p.halfClass);
  show.Plane("half_class", p.halfClass);

  // Fine and coarse half-scale directions (their planes start at 0; the local mean they take
  // the place of is no longer needed).
  std::memset(p.fine.data, 0, s.halfCells);
  std::memset(p.coarse.data, 0, s.halfCells);
  EstimateHalfDirections(p.work, p.halfClass, p.fine, p.coarse, p.fineStrength, p.coarseStrength,
                         p.scratch);
  show.Plane("fine_direction", p.fine);
  show.Plane("coarse_direction", p.coarse);
  show.Plane("fine_strength", p.fineStrength);
  show.Plane("coarse_strength", p.coarseStrength);

  // Strengths and the half direction difference.
  AverageStrengths(p.fineStrength, p.coarseStrength, p.meanStrength, p.strength);
  show.Plane("mean_strength", p.meanStrength);
  DirectionDifference(p.fine, p.coarse, p.halfDifference);
  show.Plane("half_direction_difference", p.halfDifference);
  DropBrightCellStrengths(p.halfClass, p.halfDifference, p.strength);
  show.Plane("strength_before_smoothing", p.strength);
  SmoothStrength(kStrengthSmoothingRadius, p.strength, p.fine, p.scratch);
  show.Plane("strength_smoothed", p.strength);
  show.Plane("fine_direction_flagged", p.fine);

  // Fine directions at full scale (the pixel classes are no longer needed).
  const PlaneView fineFull = p.pixelClass;
  UpsamplePlane(p.fine, fineFull);
  show.Plane("fine_direction_full", fineFull);

  // Foreground mask.
  BuildForegroundMask(p.work, p.meanStrength, fineFull, p.blockContrast, p.blockClarity,
                      p.blockForeground, p.mask, p.maskScratch);
  show.Plane("block_contrast", p.blockContrast);
  show.Plane("block_clarity", p.blockClarity);
  show.Plane("block_foreground", p.blockForeground);
  show.Plane("foreground_mask", p.mask);

  // Foreground sums while the block contrast and clarity planes exist.
  QualityMeasurements m;
  SumForeground(image, p.mask, p.blockClarity, p.blockContrast, &m);
  show.Plane("block_contrast_clarity_average", p.blockContrast);

  // Flags of the fine directions carried over to the coarse ones.
  CopyBackgroundFlags(p.fine, p.coarse);
  show.Plane("coarse_direction_flagged", p.coarse);

  // Block direction planes.
  ReduceDirectionsToBlocks(p.fine, p.blockFine);
  show.Plane("block_fine_direction_reduced", p.blockFine);
  SmoothBlockDirections(kBlockSmoothingRadius, p.blockFine, p.scratch);
  show.Plane("block_fine_direction_smoothed", p.blockFine);
  ReduceDirectionsToBlocks(p.coarse, p.blockCoarse);
  show.Plane("block_coarse_direction", p.blockCoarse);

  // Block flags and the block direction difference.
  CopyBackgroundFlags(p.blockCoarse, p.blockFine);
  show.Plane("block_fine_direction", p.blockFine);
  DirectionDifference(p.blockFine, p.blockCoarse, p.blockDifference);
  show.Plane("block_direction_difference", p.blockDifference);

  // Pixel counts.
  CountForegroundPixels(image, p.mask, p.blockDifference, p.halfDifference, &m);

  // Singular points.
  SingularPointRecord singular;
  FindSingularPoints(p.blockFine, p.blockCoarse, p.fine, p.variation, &singular, p.scratch);
  const int32_t singularInts[9] = {
      singular.coreX,         singular.coreY,         singular.reserved,
      singular.invertedCoreX, singular.invertedCoreY, singular.leftDeltaX,
      singular.leftDeltaY,    singular.rightDeltaX,   singular.rightDeltaY};
  show.Plane("direction_variation", p.variation);
  show.Ints("singular_record", singularInts, 9);

  // Direction repair around the singular points.
  RepairSingularDirections(p.blockFine, singular, p.coarse, p.blockCoarse, p.blockDifference,
                           p.scratch);
  show.Plane("coarse_direction_repaired", p.coarse);
  show.Plane("block_coarse_direction_repaired", p.blockCoarse);
  show.Plane("block_direction_difference_repaired", p.blockDifference);

  // Smoothing along the ridges.
  SmoothAlongRidges(p.coarse, p.work, p.scratch);
  show.Plane("work_smoothed", p.work);

  // Block sectors.
  std::memcpy(p.blockSector.data, p.blockCoarse.data, s.blockCells);
  QuantizeDirectionSectors(p.blockSector);
  show.Plane("block_sector", p.blockSector);

  // Ridge periods.
  EstimateRidgePeriods(p.work, p.blockSector, p.blockPeriod, p.scratch);
  show.Plane("block_ridge_period", p.blockPeriod);

  // Two-level ridge image.
  BinarizeRidges(p.coarse, p.blockPeriod, p.work, p.scratch);
  show.Plane("work_binarized", p.work);

  // Skeleton, repair, minutiae and their layout score.
  ThinRidges(p.work);
  show.Plane("work_thinned", p.work);
  RepairSkeleton(p.work, p.scratch);
  show.Plane("work_repaired_skeleton", p.work);
  ExtractMinutiae(p.blockSector, p.coarse, kMinutiaeTemplateCapacity, p.work, p.minutiaeTemplate);
  show.Bytes("minutiae_template", p.minutiaeTemplate, static_cast<int>(kMinutiaeTemplateSize), 1);
  int minutiaeCount = 0;
  const int32_t minutiaeScore =
      ScoreMinutiaeLayout(p.minutiaeTemplate, p.minutiaeX, p.minutiaeY, &minutiaeCount);
  show.Ints("minutiae_x", p.minutiaeX, kMinutiaePositionListSize);
  show.Ints("minutiae_y", p.minutiaeY, kMinutiaePositionListSize);
  show.Ints("minutiae_count", &minutiaeCount, 1);
  show.Ints("minutiae_score", &minutiaeScore, 1);

  // Reference point, balance, ridge period, area and the score.
  FindReferencePoint(singularInts, p.minutiaeX, p.minutiaeY, minutiaeCount, p.variation, &m);
  const int32_t balanceScore = MeasureBalance(p.mask, &m);
  SumRidgePeriods(p.mask, p.blockPeriod, &m);
  *quality = CombineQualityScore(width, height, balanceScore, minutiaeScore, &m, details);
  show.Measurements(m);

  return kOk;
}

}  // namespace kiv
