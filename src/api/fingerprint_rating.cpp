// KivFp_Version, KivFp_StatusName and KivFp_RateImage: the second library's rating of one image,
// the estimator's score and sub-scores with what it found (api/rate_image.h), written into the
// caller's structures.
#include "KivFingerprint.h"
#include "api/caller_sized.h"
#include "api/rate_image.h"
#include "support/floating_point_state.h"
#include "support/status.h"

namespace kiv {
namespace {

// The public statuses are the internal ones (tests/api_fingerprint reads the header's list
// against the status list).
static_assert(int32_t{KIVFP_WSQ_NO_END_MARKER} == int32_t{kWsqNoEndOfImage}, "status numbers");
static_assert(int32_t{KIVFP_RECORD_PIXEL_BUDGET} == int32_t{kRecordPixelBudget}, "status numbers");

static_assert(KIVFP_MAX_MINUTIAE == kMinutiaeTemplateCapacity, "the template's capacity");
static_assert(KIVFP_MAX_SINGULAR_POINTS == kMostSingularPoints, "the record's points");

uint32_t PointType(SingularKind kind) {
  switch (kind) {
    case SingularKind::kCore:
      return KIVFP_POINT_CORE;
    case SingularKind::kInvertedCore:
      return KIVFP_POINT_INVERTED_CORE;
    case SingularKind::kDelta:
      break;
  }
  return KIVFP_POINT_DELTA;
}

KivFp_Rating RatingOf(const RatedImage& r) {
  KivFp_Rating rating{};
  rating.score = r.score;
  rating.contrastScore = r.details.contrastScore;
  rating.clarityScore = r.details.clarityScore;
  rating.blockScore = r.details.blockScore;
  rating.darkPixelPercent = r.details.darkPixelPercent;
  rating.consistencyScore = r.details.consistencyScore;
  rating.balanceScore = r.details.balanceScore;
  rating.areaScore = r.details.areaScore;
  rating.minutiaeScore = r.details.minutiaeScore;
  rating.foregroundPixels = static_cast<uint32_t>(r.foregroundPixels);
  rating.minutiaeCount = static_cast<uint32_t>(r.minutiaeCount);
  rating.endingCount = static_cast<uint32_t>(r.Endings());
  rating.bifurcationCount = rating.minutiaeCount - rating.endingCount;
  rating.coreCount = static_cast<uint32_t>(r.Cores());
  rating.deltaCount = static_cast<uint32_t>(r.Deltas());
  rating.flags = r.NoForeground() ? KIVFP_FLAG_NO_FOREGROUND : 0u;
  return rating;
}

void WriteFeatures(const RatedImage& r, const KivFp_Features& features) {
  for (int i = 0; i < r.minutiaeCount && uint32_t(i) < features.minutiaeCapacity; ++i) {
    const FoundMinutia& m = r.minutiae[i];
    features.minutiae[i] = KivFp_Minutia{
        m.x, m.y, DirectionDegrees(m.direction),
        m.ending ? uint32_t{KIVFP_MINUTIA_ENDING} : uint32_t{KIVFP_MINUTIA_BIFURCATION}};
  }
  for (int i = 0; i < r.singularCount && uint32_t(i) < features.pointCapacity; ++i) {
    const FoundSingularPoint& p = r.singular[i];
    features.points[i] = KivFp_SingularPoint{p.x, p.y, PointType(p.kind)};
  }
}

}  // namespace
}  // namespace kiv

extern "C" KIVFP_API uint32_t KIVFP_CALL KivFp_Version(void) { return KIVFP_VERSION_NUMBER; }

extern "C" KIVFP_API const char* KIVFP_CALL KivFp_StatusName(int32_t status) {
  return kiv::StatusName(status);
}

extern "C" KIVFP_API int32_t KIVFP_CALL KivFp_RateImage(const uint8_t* pixels, uint32_t width,
                                                        uint32_t height, uint32_t stride,
                                                        KivFp_Rating* rating,
                                                        KivFp_Features* features) {
  kiv::LibraryFloatingPoint floatingPoint;  // the caller's state back on every return
  if (!kiv::CallerSizeHolds(rating)) return kiv::kBadArgument;
  kiv::WriteCallerSized(rating, KivFp_Rating{});
  if (features != nullptr && (!kiv::CallerSizeHolds(features) ||
                              (features->minutiaeCapacity != 0 && features->minutiae == nullptr) ||
                              (features->pointCapacity != 0 && features->points == nullptr))) {
    return kiv::kBadArgument;
  }
  if (width > INT32_MAX || height > INT32_MAX) return kiv::kUnsupportedSize;
  const size_t rowBytes = stride == 0 ? width : stride;
  kiv::RatedImage rated;
  const kiv::Status status = kiv::RateImage(int(width), int(height), rowBytes, pixels, &rated);
  if (status != kiv::kOk) return status;
  kiv::WriteCallerSized(rating, kiv::RatingOf(rated));
  if (features != nullptr) kiv::WriteFeatures(rated, *features);
  return kiv::kOk;
}
