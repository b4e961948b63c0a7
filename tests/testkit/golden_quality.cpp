// The golden keys of the estimator's measurements and sub-scores, and their comparisons.
#include "testkit/golden_quality.h"

#include <gtest/gtest.h>

namespace kivtest {
namespace {

using kiv::QualityDetails;
using kiv::QualityMeasurements;

// A field of the measurements, of one of its three types, and its golden key.
struct MeasurementField {
  const char* key;
  int64_t QualityMeasurements::*wide;
  int32_t QualityMeasurements::*narrow;
  double QualityMeasurements::*real;
};

constexpr MeasurementField kMeasurementFields[] = {
    {"N", &QualityMeasurements::foregroundPixels, nullptr, nullptr},
    {"G", &QualityMeasurements::greySum, nullptr, nullptr},
    {"Gm", nullptr, &QualityMeasurements::meanGrey, nullptr},
    {"Ssum1", &QualityMeasurements::contrastSum, nullptr, nullptr},
    {"Ssum2", &QualityMeasurements::claritySum, nullptr, nullptr},
    {"Ssum3", &QualityMeasurements::averageSum, nullptr, nullptr},
    {"D", &QualityMeasurements::darkPixels, nullptr, nullptr},
    {"Nc", &QualityMeasurements::conflictPixels, nullptr, nullptr},
    {"reference_x", nullptr, &QualityMeasurements::referenceX, nullptr},
    {"reference_y", nullptr, &QualityMeasurements::referenceY, nullptr},
    {"extent_down", nullptr, &QualityMeasurements::extentDown, nullptr},
    {"extent_up", nullptr, &QualityMeasurements::extentUp, nullptr},
    {"extent_right", nullptr, &QualityMeasurements::extentRight, nullptr},
    {"extent_left", nullptr, &QualityMeasurements::extentLeft, nullptr},
    {"V", nullptr, nullptr, &QualityMeasurements::verticalRatio},
    {"Hr", nullptr, nullptr, &QualityMeasurements::horizontalRatio},
    {"period_sum", &QualityMeasurements::periodSum, nullptr, nullptr},
    {"N_used", &QualityMeasurements::pixelsUsed, nullptr, nullptr},
    {"Q", nullptr, nullptr, &QualityMeasurements::meanPeriod},
    {"L", &QualityMeasurements::areaLimit, nullptr, nullptr},
    {"R", nullptr, &QualityMeasurements::areaScore, nullptr},
    {"Na", &QualityMeasurements::adjustedCount, nullptr, nullptr},
    {"S0", nullptr, &QualityMeasurements::consistencyBase, nullptr},
    {"RW", nullptr, &QualityMeasurements::weightedArea, nullptr},
    {"score", nullptr, &QualityMeasurements::score, nullptr},
};

struct DetailField {
  const char* key;
  int32_t QualityDetails::*field;
};

constexpr DetailField kDetailFields[] = {
    {"contrastScore", &QualityDetails::contrastScore},
    {"clarityScore", &QualityDetails::clarityScore},
    {"blockScore", &QualityDetails::blockScore},
    {"darkPixelPercent", &QualityDetails::darkPixelPercent},
    {"consistencyScore", &QualityDetails::consistencyScore},
    {"balanceScore", &QualityDetails::balanceScore},
    {"areaScore", &QualityDetails::areaScore},
    {"minutiaeScore", &QualityDetails::minutiaeScore},
};

}  // namespace

QualityMeasurements GoldenMeasurements(const GoldenFile& golden) {
  QualityMeasurements m;
  for (const MeasurementField& f : kMeasurementFields) {
    if (f.wide != nullptr) m.*f.wide = golden.Int(f.key);
    if (f.narrow != nullptr) m.*f.narrow = static_cast<int32_t>(golden.Int(f.key));
    if (f.real != nullptr) m.*f.real = golden.Double(f.key);
  }
  return m;
}

QualityDetails GoldenDetails(const GoldenFile& golden, int* quality) {
  QualityDetails d{};
  for (const DetailField& f : kDetailFields) d.*f.field = static_cast<int32_t>(golden.Int(f.key));
  *quality = static_cast<int>(golden.Int("quality"));
  return d;
}

void ExpectSameMeasurements(const QualityMeasurements& got, const QualityMeasurements& want) {
  for (const MeasurementField& f : kMeasurementFields) {
    if (f.wide != nullptr) {
      EXPECT_EQ(got.*f.wide, want.*f.wide) << f.key;
    }
    if (f.narrow != nullptr) {
      EXPECT_EQ(got.*f.narrow, want.*f.narrow) << f.key;
    }
    if (f.real != nullptr) {
      EXPECT_EQ(got.*f.real, want.*f.real) << f.key;
    }
  }
}

void ExpectSameDetails(const QualityDetails& got, const QualityDetails& want) {
  for (const DetailField& f : kDetailFields) EXPECT_EQ(got.*f.field, want.*f.field) << f.key;
}

}  // namespace kivtest
