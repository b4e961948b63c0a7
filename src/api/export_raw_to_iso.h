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

// Where a failed export failed: the 1-based image at fault in fingers x samples order (0 when the
// fault is the set's as a whole: its arguments, sizes or the record's length) of images in all.
struct ExportFault {
  uint32_t image = 0;
  uint32_t images = 0;
};

// The export of a set (V1) or of one image (V2) with the reason of a failure: kOk and the record
// in *record, or the status of the first failure (kBadArgument for a null set, image or record
// pointer) with nothing allocated. fault may be null.
Status ExportSet(const ExportRawSet* set, uint8_t** record, uint32_t* recordLength,
                 int32_t rolledImpression, uint8_t compression, const ExportEstimator& estimator,
                 ExportFault* fault);
Status ExportImage(uint8_t fingerPosition, uint16_t width, uint16_t height, const uint8_t* pixels,
                   uint8_t** record, uint32_t* recordLength, int32_t rolledImpression,
                   uint8_t compression, const ExportEstimator& estimator, ExportFault* fault);

// The same as results of the exported functions (0, 2 for a null required pointer, or 4).

int32_t ExportRawSetToRecord(const ExportRawSet* set, uint8_t** record, uint32_t* recordLength,
                             int32_t rolledImpression, uint8_t compression,
                             const ExportEstimator& estimator);

int32_t ExportRawImageToRecord(uint8_t fingerPosition, uint16_t width, uint16_t height,
                               const uint8_t* pixels, uint8_t** record, uint32_t* recordLength,
                               int32_t rolledImpression, uint8_t compression,
                               const ExportEstimator& estimator);

}  // namespace kiv
