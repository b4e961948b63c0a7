// The quality estimator's entry: runs the whole analysis of one 8-bit grey image (pre-filter,
// local statistics, direction fields, foreground mask, singular points, ridge enhancement,
// ridge period, binarization, thinning, skeleton repair, minutiae) and combines the driver's
// measurements into one integer score and eight sub-scores. Reads the caller's pixels only;
// every plane and scratch buffer is allocated once at the start and released at the end.
//
// Plane sizes have one naming throughout src/quality: width and height (short locals w, h) for
// the image and the full-scale planes; w2 and h2 for the half-scale planes (width / 2 x
// height / 2); bw and bh for the block planes (one cell per 8 x 8 pixels, width / 8 x height / 8).
#pragma once

#include <cstdint>
#include "support/status.h"

namespace kiv {

// The eight sub-scores of an estimate, in this order.
struct QualityDetails {
  int32_t contrastScore;
  int32_t clarityScore;
  int32_t blockScore;
  int32_t darkPixelPercent;
  int32_t consistencyScore;
  int32_t balanceScore;
  int32_t areaScore;
  int32_t minutiaeScore;
};

struct QualityMeasurements;

// EstimateImageQuality returns a status (support/status.h): kOk, kUnsupportedSize (below the
// minimum size, or width x height beyond 32 bits), kBadArgument (a null pointer) or kNoMemory.

// The smallest image the stages handle: one 8 x 8 block each way (the block-scale resampling
// divides by the block counts). From there on every stage reads and writes only inside its
// planes; the tests sweep the small sizes under the sanitizers.
constexpr int kMinimumEstimateWidth = 8;
constexpr int kMinimumEstimateHeight = 8;

// Sees every intermediate result of an estimate, in pipeline order (used by tests). Each result
// has its own name, e.g. "fine_direction". Any callback may be null.
struct EstimateObserver {
  void* context = nullptr;
  // A plane or byte buffer of width x height bytes (height 1 for a plain buffer).
  void (*bytes)(void* context, const char* name, const uint8_t* data, int width,
                int height) = nullptr;
  // A list of ints (the singular point record, the minutiae positions, counts and scores).
  void (*ints)(void* context, const char* name, const int32_t* values, int count) = nullptr;
  // The driver's own measurements, once, after the score.
  void (*measurements)(void* context, const QualityMeasurements& values) = nullptr;
  // Each plane, list and the scratch in an allocation of its own, of exactly its size, instead
  // of one block: the sanitizers then see an access past any plane. The same results.
  bool separatePlanes = false;
};

// Rates width x height pixels (row-major, rows of width bytes). On kOk the score
// (-4..99) is in *quality and the sub-scores in *details. Otherwise (too small, no memory for
// the planes, a null pointer) *quality and every field of *details are 0 where they can be
// written, and the code says why.
Status EstimateImageQuality(int width, int height, const uint8_t* pixels, int* quality,
                            QualityDetails* details, const EstimateObserver* observer = nullptr);

}  // namespace kiv
