// What the quality map draws, taken from one run of the library's quality estimator through its
// observer: the score and eight sub-scores of that run, the foreground mask, the block ridge
// directions, the singular points and the minutiae of the layout score. Reads the caller's
// pixels; writes only the observation it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/rate_image.h"
#include "quality/estimate_image_quality.h"

namespace kivfir {

enum class SingularKind { kCore, kInvertedCore, kDelta };

struct SingularPoint {
  SingularKind kind;
  int x;  // column, full scale
  int y;  // row
};

struct ObservedMinutia {
  int x;          // column, full scale
  int y;          // row
  int direction;  // 0..127, 128ths of a full turn from +x toward +y (rows grow downward)
  bool ending;    // an ending; otherwise a bifurcation
};

// Block size of the direction plane, in pixels.
constexpr int kObservedBlockSize = 8;
// Direction codes: 0..119 in steps of 1.5 degrees; anything else (127, bit 7 set) is no usable
// direction.
constexpr int kDirectionCodeCount = 120;

struct QualityObservation {
  int code = -1;  // EstimateImageQuality's result; the rest is valid only for kOk
  int score = 0;
  kiv::QualityDetails details{};
  int width = 0, height = 0;
  std::vector<uint8_t> foregroundMask;  // width x height, 255 inside the foreground
  int blocksWide = 0, blocksHigh = 0;
  std::vector<uint8_t> blockDirections;  // blocksWide x blocksHigh direction codes
  std::vector<SingularPoint> singularPoints;
  std::vector<ObservedMinutia> minutiae;
  kiv::RatedImage rated;  // what the rating found: foreground count, minutiae, singular points
  std::string missing;    // names of observer results that did not arrive (empty when complete)
};

// Runs the estimator once on width x height pixels and keeps what it showed. The score and
// sub-scores are those of this run, so a caller that prints them and draws the rest shows one
// estimate.
QualityObservation ObserveQuality(int width, int height, const uint8_t* pixels);

}  // namespace kivfir
