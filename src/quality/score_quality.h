// The estimator's own measurements and the final score: sums over the foreground mask, pixel
// counts, the reference point, the balance of the foreground around it, the mean ridge period,
// the area limit and the combination of everything into one integer score.
// Reads the planes that the pipeline leaves behind; writes only the measurement record.
#pragma once

#include <cstdint>

#include "quality/estimate_image_quality.h"
#include "quality/foundation/plane_view.h"
#include "quality/minutiae/score_minutiae_layout.h"

namespace kiv {

// Everything the driver measures itself, in the order it is measured. Sums are 64-bit: a sum of
// bytes over width x height pixels does not fit 32 bits for the largest images.
struct QualityMeasurements {
  // Foreground sums.
  int64_t foregroundPixels = 0;  // N as counted
  int64_t greySum = 0;           // G
  int32_t meanGrey = 0;          // Gm
  int64_t contrastSum = 0;       // Ssum1
  int64_t claritySum = 0;        // Ssum2
  int64_t averageSum = 0;        // Ssum3
  // Pixel counts.
  int64_t darkPixels = 0;      // D
  int64_t conflictPixels = 0;  // Nc
  // Reference point and balance.
  int32_t referenceX = 0;
  int32_t referenceY = 0;
  int32_t extentDown = 0;
  int32_t extentUp = 0;
  int32_t extentRight = 0;
  int32_t extentLeft = 0;
  double verticalRatio = 1.0;    // V
  double horizontalRatio = 1.0;  // Hr
  // Ridge period and area.
  int64_t periodSum = 0;
  int64_t pixelsUsed = 0;       // N after the empty-foreground rule
  double meanPeriod = 0.0;      // Q
  int64_t areaLimit = 0;        // L
  int32_t areaScore = 0;        // R
  int64_t adjustedCount = 0;    // Na
  int32_t consistencyBase = 0;  // S0
  int32_t weightedArea = 0;     // RW
  int32_t score = 0;            // X
};

// Replaces blockContrast, block by block, by (contrast + clarity) / 2.
void AverageContrastAndClarity(ConstPlaneView blockClarity, PlaneView blockContrast);

// Foreground sums over the pixels whose mask value is 255. The block planes count as enlarged to
// full scale by replication (pixels not covered by a block count as 0). Then averages the two
// block planes into blockContrast (AverageContrastAndClarity). Fills the foreground sums of m.
void SumForeground(ConstPlaneView pixels, ConstPlaneView mask, ConstPlaneView blockClarity,
                   PlaneView blockContrast, QualityMeasurements* m);

// Dark pixels (foreground, input below the mean grey value m->meanGrey) and direction-conflict
// pixels (foreground, enlarged block direction difference at most 5, half-scale direction
// difference above 3). Fills darkPixels and conflictPixels of m.
void CountForegroundPixels(ConstPlaneView pixels, ConstPlaneView mask,
                           ConstPlaneView blockDirectionDifference,
                           ConstPlaneView halfDirectionDifference, QualityMeasurements* m);

// The reference point: the core of the singular point record, or, when the core is missing, the
// minutia whose block has the highest direction variation (the first one on ties). Stays the
// record's point when no minutia qualifies. count is clamped to the lists' capacity.
void FindReferencePoint(const int32_t singularRecord[9], const int32_t* minutiaeX,
                        const int32_t* minutiaeY, int32_t minutiaeCount,
                        ConstPlaneView directionVariation, QualityMeasurements* m);

// Extents of the foreground along the row and the column through the reference point, and the
// two balance ratios. A point outside the image counts as a point outside the foreground.
// Returns balanceScore.
int32_t MeasureBalance(ConstPlaneView mask, QualityMeasurements* m);

// Sum of the block ridge period over the foreground pixels, blocks of 8 x 8 pixels with indices
// clamped to the last block. Fills periodSum.
void SumRidgePeriods(ConstPlaneView mask, ConstPlaneView blockRidgePeriod, QualityMeasurements* m);

// Mean ridge period, area limit, area, consistency, dark-pixel and block scores and the final
// score, in double precision, from the measurements above. Fills the rest of m and every field
// of details (balanceScore and minutiaeScore as given) and returns the score.
int32_t CombineQualityScore(int width, int height, int32_t balanceScore, int32_t minutiaeScore,
                            QualityMeasurements* m, QualityDetails* details);

}  // namespace kiv
