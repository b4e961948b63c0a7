// The estimator's values recorded in the golden files, read into the estimator's own structs:
// the files' keys for them are known here alone. And one comparison of each struct, field by
// field, that names the field that differs.
#pragma once

#include "quality/estimate_image_quality.h"
#include "quality/score_quality.h"
#include "testkit/test_data.h"

namespace kivtest {

// Every field of the driver's measurements as recorded.
kiv::QualityMeasurements GoldenMeasurements(const GoldenFile& golden);

// The eight sub-scores as recorded; *quality gets the score.
kiv::QualityDetails GoldenDetails(const GoldenFile& golden, int* quality);

// Adds a failure to the running test for every field that differs.
void ExpectSameMeasurements(const kiv::QualityMeasurements& got,
                            const kiv::QualityMeasurements& want);
void ExpectSameDetails(const kiv::QualityDetails& got, const kiv::QualityDetails& want);

}  // namespace kivtest
