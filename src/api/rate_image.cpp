// One estimate with what it found, through the estimator's observer: the foreground count from
// its measurements, the minutiae from the template and the decoded positions of the layout score
// (the same records, in the same order), the singular points from the singular point record.
#include "api/rate_image.h"

#include <cstring>

#include "quality/score_quality.h"
#include "support/allocation.h"

namespace kiv {
namespace {

// What the observer hands over, kept until the estimate returns.
struct Collected {
  uint8_t minutiaeTemplate[kMinutiaeTemplateSize] = {};
  bool haveTemplate = false;
  int32_t minutiaeX[kMinutiaePositionListSize] = {};
  int32_t minutiaeY[kMinutiaePositionListSize] = {};
  int positions = 0;
  int32_t minutiaeCount = 0;
  int32_t singular[9] = {};
  bool haveSingular = false;
  int64_t foregroundPixels = 0;
  const EstimateObserver* also = nullptr;
};

void OnBytes(void* context, const char* name, const uint8_t* data, int width, int height) {
  Collected* c = static_cast<Collected*>(context);
  if (c->also != nullptr && c->also->bytes != nullptr) {
    c->also->bytes(c->also->context, name, data, width, height);
  }
  if (std::strcmp(name, "minutiae_template") == 0 && height == 1 &&
      static_cast<size_t>(width) == kMinutiaeTemplateSize) {
    std::memcpy(c->minutiaeTemplate, data, kMinutiaeTemplateSize);
    c->haveTemplate = true;
  }
}

void OnInts(void* context, const char* name, const int32_t* values, int count) {
  Collected* c = static_cast<Collected*>(context);
  if (c->also != nullptr && c->also->ints != nullptr) {
    c->also->ints(c->also->context, name, values, count);
  }
  if (std::strcmp(name, "singular_record") == 0 && count == 9) {
    std::memcpy(c->singular, values, sizeof c->singular);
    c->haveSingular = true;
  } else if (std::strcmp(name, "minutiae_x") == 0 && count == kMinutiaePositionListSize) {
    std::memcpy(c->minutiaeX, values, sizeof c->minutiaeX);
    ++c->positions;
  } else if (std::strcmp(name, "minutiae_y") == 0 && count == kMinutiaePositionListSize) {
    std::memcpy(c->minutiaeY, values, sizeof c->minutiaeY);
    ++c->positions;
  } else if (std::strcmp(name, "minutiae_count") == 0 && count == 1) {
    c->minutiaeCount = values[0];
  }
}

void OnMeasurements(void* context, const QualityMeasurements& m) {
  Collected* c = static_cast<Collected*>(context);
  if (c->also != nullptr && c->also->measurements != nullptr) {
    c->also->measurements(c->also->context, m);
  }
  c->foregroundPixels = m.foregroundPixels;
}

// A point of the singular point record is absent when either coordinate is 0.
void AddSingular(RatedImage* rated, SingularKind kind, int32_t x, int32_t y) {
  if (x == 0 || y == 0) return;
  rated->singular[rated->singularCount++] = FoundSingularPoint{x, y, kind};
}

}  // namespace

int RatedImage::Endings() const {
  int n = 0;
  for (int i = 0; i < minutiaeCount; ++i) n += minutiae[i].ending ? 1 : 0;
  return n;
}

int RatedImage::Cores() const {
  int n = 0;
  for (int i = 0; i < singularCount; ++i) n += singular[i].kind != SingularKind::kDelta ? 1 : 0;
  return n;
}

int RatedImage::Deltas() const { return singularCount - Cores(); }

Status RateImage(int width, int height, size_t stride, const uint8_t* pixels, RatedImage* rated,
                 const EstimateObserver* also) {
  if (rated == nullptr) return kBadArgument;
  *rated = RatedImage{};
  if (pixels == nullptr) return kBadArgument;
  if (width < kMinimumEstimateWidth || height < kMinimumEstimateHeight) return kImageTooSmall;
  if (static_cast<int64_t>(width) * height > INT32_MAX) return kUnsupportedSize;
  if (stride < static_cast<size_t>(width)) return kBadArgument;

  // Rows with padding are gathered into one block, as the estimator reads them.
  Buffer<uint8_t> packed;
  const uint8_t* image = pixels;
  if (stride != static_cast<size_t>(width)) {
    packed.Reset(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!packed.ok()) return kNoMemory;
    for (int y = 0; y < height; ++y) {
      std::memcpy(packed.data() + static_cast<size_t>(y) * width, pixels + y * stride,
                  static_cast<size_t>(width));
    }
    image = packed.data();
  }

  Collected c;
  c.also = also;
  EstimateObserver observer;
  observer.context = &c;
  observer.bytes = OnBytes;
  observer.ints = OnInts;
  observer.measurements = OnMeasurements;
  const Status status =
      EstimateImageQuality(width, height, image, &rated->score, &rated->details, &observer);
  if (status != kOk) {
    *rated = RatedImage{};
    return status;
  }
  rated->foregroundPixels = c.foregroundPixels;
  if (c.haveSingular) {
    AddSingular(rated, SingularKind::kCore, c.singular[0], c.singular[1]);
    AddSingular(rated, SingularKind::kInvertedCore, c.singular[3], c.singular[4]);
    AddSingular(rated, SingularKind::kDelta, c.singular[5], c.singular[6]);
    AddSingular(rated, SingularKind::kDelta, c.singular[7], c.singular[8]);
  }
  if (c.haveTemplate && c.positions == 2) {
    // The layout score's count of the template's records, with their decoded positions.
    int n = c.minutiaeCount < 0 ? 0 : c.minutiaeCount;
    if (n > kMinutiaeTemplateCapacity) n = kMinutiaeTemplateCapacity;
    for (int i = 0; i < n; ++i) {
      const uint8_t code = c.minutiaeTemplate[kTemplateRecordsOffset + kTemplateRecordSize * i];
      rated->minutiae[i] = FoundMinutia{c.minutiaeX[i], c.minutiaeY[i],
                                        static_cast<uint8_t>(code >> 1), (code & 1) != 0};
    }
    rated->minutiaeCount = n;
  }
  return kOk;
}

}  // namespace kiv
