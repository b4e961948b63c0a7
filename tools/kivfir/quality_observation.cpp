// Collects the estimator's intermediate results that the quality map draws, by name, from one
// call of EstimateImageQuality with an observer. Reads the pixels; writes the observation.
#include "quality_observation.h"

#include <cstring>

#include "quality/minutiae/minutiae_template.h"

namespace kivfir {
namespace {

// Names of the observer's results that the map uses.
constexpr const char* kMaskName = "foreground_mask";
constexpr const char* kDirectionsName = "block_coarse_direction_repaired";
constexpr const char* kSingularName = "singular_record";
constexpr const char* kTemplateName = "minutiae_template";
constexpr const char* kMinutiaeXName = "minutiae_x";
constexpr const char* kMinutiaeYName = "minutiae_y";
constexpr const char* kMinutiaeCountName = "minutiae_count";

// Copies of the observer's results, filled by OnBytes and OnInts while the estimator runs and
// checked afterwards by ObserveQuality. A result that does not arrive leaves its vector empty and
// its sizes 0, which is how its absence is noticed.
struct Collected {
  std::vector<uint8_t> mask, directions, minutiaeTemplate;
  int maskWidth = 0, maskHeight = 0, blocksWide = 0, blocksHigh = 0;
  std::vector<int32_t> singular, minutiaeX, minutiaeY, minutiaeCount;
};

// Matches the result by name and copies it, so that Collected does not depend on how long the
// estimator's buffer lives. Names the map does not use are ignored, and a name reported twice
// keeps its last value.
void OnBytes(void* context, const char* name, const uint8_t* data, int width, int height) {
  Collected* c = static_cast<Collected*>(context);
  // Both factors are widened first, so the product is not computed in int.
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (std::strcmp(name, kMaskName) == 0) {
    c->mask.assign(data, data + n);
    c->maskWidth = width;
    c->maskHeight = height;
  } else if (std::strcmp(name, kDirectionsName) == 0) {
    c->directions.assign(data, data + n);
    c->blocksWide = width;
    c->blocksHigh = height;
  } else if (std::strcmp(name, kTemplateName) == 0) {
    c->minutiaeTemplate.assign(data, data + n);
  }
}

// The target stays null for a name the map does not use, and those values are dropped.
void OnInts(void* context, const char* name, const int32_t* values, int count) {
  Collected* c = static_cast<Collected*>(context);
  std::vector<int32_t>* target = nullptr;
  if (std::strcmp(name, kSingularName) == 0) target = &c->singular;
  if (std::strcmp(name, kMinutiaeXName) == 0) target = &c->minutiaeX;
  if (std::strcmp(name, kMinutiaeYName) == 0) target = &c->minutiaeY;
  if (std::strcmp(name, kMinutiaeCountName) == 0) target = &c->minutiaeCount;
  if (target != nullptr) target->assign(values, values + count);
}

// Builds one comma-separated list over several calls: an absent mask and an absent count give
// "foreground_mask, minutiae_count".
void AddMissing(std::string* missing, bool absent, const char* name) {
  if (!absent) return;
  if (!missing->empty()) *missing += ", ";
  *missing += name;
}

// A point of the singular point record is absent when either coordinate is 0.
void AddSingular(std::vector<SingularPoint>* points, SingularKind kind, int32_t x, int32_t y) {
  if (x != 0 && y != 0) points->push_back(SingularPoint{kind, x, y});
}

}  // namespace

// Runs the estimator, then checks each collected result on its own, so one that is missing or has
// the wrong size is named in o.missing while the others still reach the observation.
QualityObservation ObserveQuality(int width, int height, const uint8_t* pixels) {
  QualityObservation o;
  Collected c;
  kiv::EstimateObserver observer;
  observer.context = &c;
  observer.bytes = OnBytes;
  observer.ints = OnInts;
  // The callbacks write into the local c through the context pointer, so everything they collect
  // has to arrive during this call.
  o.code = kiv::EstimateImageQuality(width, height, pixels, &o.score, &o.details, &observer);
  // On failure only the code and whatever the estimator wrote to score and details are returned;
  // width, height and the planes stay at their defaults.
  if (o.code != kiv::kOk) return o;
  o.width = width;
  o.height = height;

  const bool maskOk = c.maskWidth == width && c.maskHeight == height;
  // The division keeps whole blocks only: a width of 500 needs 62 blocks, and the last 4 columns
  // belong to none.
  const bool directionsOk =
      c.blocksWide == width / kObservedBlockSize && c.blocksHigh == height / kObservedBlockSize;
  // The points below are read at fixed places up to s[8], so any other count is refused as a
  // whole.
  const bool singularOk = c.singular.size() == 9;
  // Guarantees that the subtraction giving the number of records below cannot wrap around.
  const bool templateOk = c.minutiaeTemplate.size() >= kiv::kTemplateRecordsOffset;
  const bool countOk = c.minutiaeCount.size() == 1;
  AddMissing(&o.missing, !maskOk, kMaskName);
  AddMissing(&o.missing, !directionsOk, kDirectionsName);
  AddMissing(&o.missing, !singularOk, kSingularName);
  AddMissing(&o.missing, !templateOk, kTemplateName);
  AddMissing(&o.missing, !countOk, kMinutiaeCountName);
  AddMissing(&o.missing, c.minutiaeX.empty(), kMinutiaeXName);
  AddMissing(&o.missing, c.minutiaeY.empty(), kMinutiaeYName);

  if (maskOk) o.foregroundMask = std::move(c.mask);
  if (directionsOk) {
    o.blocksWide = c.blocksWide;
    o.blocksHigh = c.blocksHigh;
    o.blockDirections = std::move(c.directions);
  }
  if (singularOk) {
    const std::vector<int32_t>& s = c.singular;
    // Each point is an x, y pair at a fixed place in the record. s[2] is not part of a pair and is
    // skipped, and the last two pairs are both deltas.
    AddSingular(&o.singularPoints, SingularKind::kCore, s[0], s[1]);
    AddSingular(&o.singularPoints, SingularKind::kInvertedCore, s[3], s[4]);
    AddSingular(&o.singularPoints, SingularKind::kDelta, s[5], s[6]);
    AddSingular(&o.singularPoints, SingularKind::kDelta, s[7], s[8]);
  }
  if (templateOk && countOk) {
    // The layout score's minutiae: its count, its decoded positions, and the direction and kind
    // of the same records of the template.
    const size_t records =
        (c.minutiaeTemplate.size() - kiv::kTemplateRecordsOffset) / kiv::kTemplateRecordSize;
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    // The count is then cut to the shortest source, so the loop stays inside the template and both
    // position lists: a count of 40 with 38 records gives at most 38.
    size_t n = c.minutiaeCount[0] < 0 ? 0 : static_cast<size_t>(c.minutiaeCount[0]);
    if (n > records) n = records;
    if (n > c.minutiaeX.size()) n = c.minutiaeX.size();
    if (n > c.minutiaeY.size()) n = c.minutiaeY.size();
    for (size_t i = 0; i < n; ++i) {
      // The first byte of a record holds the direction in its upper seven bits and the kind in its
      // lowest bit: 53 gives direction 26 and an ending.
      const uint8_t code =
          c.minutiaeTemplate[kiv::kTemplateRecordsOffset + kiv::kTemplateRecordSize * i];
      o.minutiae.push_back(
          ObservedMinutia{c.minutiaeX[i], c.minutiaeY[i], code >> 1, (code & 1) != 0});
    }
  }
  return o;
}

}  // namespace kivfir
