// The quality report: one self-contained HTML page over a set of rated images. A histogram of
// the scores (inline SVG), a table of file, size, score and the eight sub-scores that sorts by
// any column, a thumbnail per row that opens the image's quality map, and the files that could
// not be rated with their reason. Thumbnails and maps are inline data: URIs and the page allows
// no network access, so the file can be mailed or archived alone. Reads the entries; writes the
// page as a string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quality/estimate_image_quality.h"

namespace kivfir {

struct ReportEntry {
  std::string file;    // as shown in the table
  std::string reason;  // why it failed; empty for a rated image
  int width = 0, height = 0;
  int score = 0;
  kiv::QualityDetails details{};
  std::vector<uint8_t> thumbnailPng, mapPng;
};

std::string BuildReportHtml(const std::vector<ReportEntry>& entries);

// The bins of the score histogram: scores below 0, then 0-9, 10-19, ... 90-99.
constexpr int kHistogramBins = 11;
int HistogramBin(int score);

std::string Base64(const std::vector<uint8_t>& bytes);

}  // namespace kivfir
