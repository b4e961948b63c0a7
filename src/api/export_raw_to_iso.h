// The export pipeline behind VeltAPI_ExportRawToISOV1 and VeltAPI_ExportRawToISOV2, with the
// quality estimate passed in, so that tests can substitute the score. Internal to the library:
// not exported from the shared library.
#pragma once

#include <cstdint>

#include "KivExportRawToISO.h"
#include "quality/estimate_image_quality.h"

namespace kiv {

// Rates one image as EstimateImageQuality does (kOk and a score in *quality, or a failure status).
struct ExportEstimator {
  Status (*estimate)(void* context, int width, int height, const uint8_t* pixels, int* quality,
                     QualityDetails* details) = nullptr;
  void* context = nullptr;
};

// The library's own estimator.
ExportEstimator DefaultExportEstimator();

int32_t ExportRawSetToRecord(const ExportRawSet* set, uint8_t** record, uint32_t* recordLength,
                             int32_t rolledImpression, uint8_t compression,
                             const ExportEstimator& estimator);

int32_t ExportRawImageToRecord(uint8_t fingerPosition, uint16_t width, uint16_t height,
                               const uint8_t* pixels, uint8_t** record, uint32_t* recordLength,
                               int32_t rolledImpression, uint8_t compression,
                               const ExportEstimator& estimator);

}  // namespace kiv
