// Collects the estimator's intermediate results that the quality map draws, by name, from one
// rating (the library's RateImage, which finds the minutiae and singular points) with an
// observer. Reads the pixels; writes the observation.
#include "quality_observation.h"

#include <cstring>

namespace kivfir {
namespace {

// Names of the observer's results that the map uses beside what the rating finds.
constexpr const char* kMaskName = "foreground_mask";
constexpr const char* kDirectionsName = "block_coarse_direction_repaired";

struct Collected {
  std::vector<uint8_t> mask, directions;
  int maskWidth = 0, maskHeight = 0, blocksWide = 0, blocksHigh = 0;
};

void OnBytes(void* context, const char* name, const uint8_t* data, int width, int height) {
  Collected* c = static_cast<Collected*>(context);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (std::strcmp(name, kMaskName) == 0) {
    c->mask.assign(data, data + n);
    c->maskWidth = width;
    c->maskHeight = height;
  } else if (std::strcmp(name, kDirectionsName) == 0) {
    c->directions.assign(data, data + n);
    c->blocksWide = width;
    c->blocksHigh = height;
  }
}

// Builds one comma-separated list over several calls: an absent mask and an absent count give
// "foreground_mask, minutiae_count".
void AddMissing(std::string* missing, bool absent, const char* name) {
  if (!absent) return;
  if (!missing->empty()) *missing += ", ";
  *missing += name;
}

SingularKind KindOf(kiv::SingularKind kind) {
  switch (kind) {
    case kiv::SingularKind::kCore:
      return SingularKind::kCore;
    case kiv::SingularKind::kInvertedCore:
      return SingularKind::kInvertedCore;
    case kiv::SingularKind::kDelta:
      break;
  }
  return SingularKind::kDelta;
}

}  // namespace

QualityObservation ObserveQuality(int width, int height, const uint8_t* pixels) {
  QualityObservation o;
  Collected c;
  kiv::EstimateObserver observer;
  observer.context = &c;
  observer.bytes = OnBytes;
  o.code = kiv::RateImage(width, height, static_cast<size_t>(width < 0 ? 0 : width), pixels,
                          &o.rated, &observer);
  if (o.code != kiv::kOk) return o;
  o.score = o.rated.score;
  o.details = o.rated.details;
  o.width = width;
  o.height = height;

  const bool maskOk = c.maskWidth == width && c.maskHeight == height;
  const bool directionsOk =
      c.blocksWide == width / kObservedBlockSize && c.blocksHigh == height / kObservedBlockSize;
  AddMissing(&o.missing, !maskOk, kMaskName);
  AddMissing(&o.missing, !directionsOk, kDirectionsName);

  if (maskOk) o.foregroundMask = std::move(c.mask);
  if (directionsOk) {
    o.blocksWide = c.blocksWide;
    o.blocksHigh = c.blocksHigh;
    o.blockDirections = std::move(c.directions);
  }
  // The singular points and the layout score's minutiae, as the rating found them.
  for (int i = 0; i < o.rated.singularCount; ++i) {
    const kiv::FoundSingularPoint& p = o.rated.singular[i];
    o.singularPoints.push_back(SingularPoint{KindOf(p.kind), p.x, p.y});
  }
  for (int i = 0; i < o.rated.minutiaeCount; ++i) {
    const kiv::FoundMinutia& m = o.rated.minutiae[i];
    o.minutiae.push_back(ObservedMinutia{m.x, m.y, m.direction, m.ending});
  }
  return o;
}

}  // namespace kivfir
