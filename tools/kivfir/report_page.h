// The quality report: one HTML page over a set of rated images. A summary (mean, median and
// quartiles of the scores), a histogram of the scores (inline SVG), a filter by file name and
// score range, a table of file, thumbnail, size, score, the eight sub-scores and what the
// estimate found (minutiae, cores, deltas, foreground) that sorts by any column, and the files
// that could not be rated with their reason. Thumbnails and maps are either files in a folder
// beside the page (the thumbnails loaded lazily, each opening its map) or inline data: URIs, the
// page then standing alone. The page allows no network access. Reads the entries; writes the
// page as a string.
#pragma once

#include <cstdint>
#include <cstdio>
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
  // What the estimate found: the minutiae of its layout score, its cores and deltas, and the
  // share of the image in its foreground.
  int endings = 0, bifurcations = 0, cores = 0, deltas = 0;
  double foregroundPercent = 0;
  int thumbnailWidth = 0, thumbnailHeight = 0;
  // Linked pictures: their addresses relative to the page; empty when the pictures are inline.
  std::string thumbnailHref, mapHref;
  std::vector<uint8_t> thumbnailPng, mapPng;  // inline pictures
};

// The bins of the score histogram: scores below 0, then 0-9, 10-19, ... 90-99.
constexpr int kHistogramBins = 11;
int HistogramBin(int score);

// The whole page of a few entries (the pictures inline or linked).
std::string BuildReportHtml(const std::vector<ReportEntry>& entries);

// The page of any number of entries, made as they come: each rated entry's table row goes to
// `file` (a temporary file, so that memory does not grow with the rows; into `text` when no file
// is given), and what the head needs is counted; failures are kept for the tail. The page is
// then the head, the rows and the tail.
struct ReportRows {
  std::FILE* file = nullptr;
  std::string text;
  bool writeFailed = false;
  size_t rated = 0;
  long long total = 0;
  size_t bins[kHistogramBins] = {};
  std::vector<int> scores;
  std::vector<ReportEntry> failures;
};
void AddReportEntry(ReportRows* rows, const ReportEntry& entry, size_t index);
// Up to and with the table's opening: the summary, histogram, filter and column heads.
std::string ReportPageHead(const ReportRows& rows);
// The table's end, the failures, the maps of the entries whose pictures are inline, the script.
std::string ReportPageTail(const ReportRows& rows, const std::vector<ReportEntry>& inlineMaps);
// One table row.
std::string ReportRowHtml(const ReportEntry& entry, size_t index);

// The median and the lower and upper quartiles of the scores (linear interpolation between the
// sorted scores, as spreadsheets' QUARTILE does); all 0 for no scores.
struct ScoreQuartiles {
  double lower = 0, median = 0, upper = 0;
};
ScoreQuartiles QuartilesOf(std::vector<int> scores);

// A path for an href: every byte but letters, digits, "-._~/" percent-encoded.
std::string HrefOf(const std::string& path);

std::string Base64(const std::vector<uint8_t>& bytes);

}  // namespace kivfir
