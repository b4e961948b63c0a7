// One estimate with every intermediate result kept: the planes and lists the driver shows its
// observer, by their names, with the score, sub-scores and measurements. The stage tests and
// benchmarks take the driver's own planes from here (there is no second copy of the pipeline).
// By default every plane lives in an allocation of its own, of exactly its size, so that under
// the sanitizers an access past any plane is seen. Header only and without GoogleTest, so that
// the benchmarks can use it too.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "quality/estimate_image_quality.h"
#include "quality/foundation/plane_view.h"
#include "quality/score_quality.h"

namespace kivtest {

struct ObservedEstimate {
  struct Plane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
  };

  kiv::Status status = kiv::kOk;
  int quality = 0;
  kiv::QualityDetails details{};
  kiv::QualityMeasurements measurements;
  std::vector<std::string> order;  // every result's name, in the driver's order
  std::map<std::string, Plane> planes;
  std::map<std::string, std::vector<int32_t>> ints;

  // The result called name (std::out_of_range when the driver showed none).
  const Plane& At(const std::string& name) const {
    const auto it = planes.find(name);
    if (it == planes.end()) throw std::out_of_range("no estimate result " + name);
    return it->second;
  }
  const std::vector<uint8_t>& Bytes(const std::string& name) const { return At(name).bytes; }
  kiv::ConstPlaneView View(const std::string& name) const {
    const Plane& p = At(name);
    return {p.bytes.data(), p.width, p.height};
  }
};

// Runs the estimator on width x height pixels and keeps what it shows.
inline ObservedEstimate ObserveEstimate(const uint8_t* pixels, int width, int height,
                                        bool separatePlanes = true) {
  ObservedEstimate seen;
  kiv::EstimateObserver observer;
  observer.context = &seen;
  observer.separatePlanes = separatePlanes;
  observer.bytes = [](void* context, const char* name, const uint8_t* data, int w, int h) {
    auto* s = static_cast<ObservedEstimate*>(context);
    s->order.push_back(name);
    s->planes[name] = {w, h, std::vector<uint8_t>(data, data + size_t(w) * size_t(h))};
  };
  observer.ints = [](void* context, const char* name, const int32_t* values, int count) {
    auto* s = static_cast<ObservedEstimate*>(context);
    s->order.push_back(name);
    s->ints[name].assign(values, values + count);
  };
  observer.measurements = [](void* context, const kiv::QualityMeasurements& m) {
    static_cast<ObservedEstimate*>(context)->measurements = m;
  };
  seen.status =
      kiv::EstimateImageQuality(width, height, pixels, &seen.quality, &seen.details, &observer);
  return seen;
}

}  // namespace kivtest
