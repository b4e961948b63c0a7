// One estimate with what it found: the score and sub-scores, the foreground's size, the minutiae
// of the layout score and the singular points, collected through the estimator's observer. Used
// by KivFp_RateImage and by kivfir. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/estimate_image_quality.h"
#include "quality/minutiae/minutiae_template.h"

namespace kiv {

enum class SingularKind : uint8_t { kCore, kInvertedCore, kDelta };

struct FoundMinutia {
  int32_t x;          // column
  int32_t y;          // row
  uint8_t direction;  // 0..127, 128ths of a full turn from +x toward +y (rows grow downward)
  bool ending;        // an ending; otherwise a bifurcation
};

struct FoundSingularPoint {
  int32_t x;
  int32_t y;
  SingularKind kind;
};

constexpr int kMostSingularPoints = 4;

struct RatedImage {
  int score = 0;
  QualityDetails details{};
  int64_t foregroundPixels = 0;  // the foreground mask's pixels as counted, 0 when none
  int minutiaeCount = 0;         // minutiae of the layout score, in its order
  FoundMinutia minutiae[kMinutiaeTemplateCapacity] = {};
  int singularCount = 0;  // core, inverted core, left delta, right delta: those found
  FoundSingularPoint singular[kMostSingularPoints] = {};

  int Endings() const;
  int Cores() const;
  int Deltas() const;
  bool NoForeground() const { return foregroundPixels == 0; }
};

// Rates width x height pixels with rows stride bytes apart (stride >= width; rows are copied
// into one block first when stride > width). kOk and *rated filled, or kBadArgument (a null
// pointer, a stride below width), kImageTooSmall (below the estimator's smallest size),
// kUnsupportedSize (beyond 2^31 pixels) or kNoMemory, with *rated cleared.
// also, when given, sees every result of the estimate as well (kivfir's quality maps).
Status RateImage(int width, int height, size_t stride, const uint8_t* pixels, RatedImage* rated,
                 const EstimateObserver* also = nullptr);

// Degrees counter-clockwise from +x as the image is seen (y up the image), 0 <= d < 360, of a
// direction code of 128ths of a turn from +x toward +y (down the image).
inline float DirectionDegrees(uint8_t code) {
  return static_cast<float>((128 - (code & 127)) % 128) * 2.8125f;
}

}  // namespace kiv
