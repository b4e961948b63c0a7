// Forward transform. Rows: each row is gathered through the extension map into a line buffer
// and filtered there. Columns: whole rows are combined with one coefficient each, so the loops
// run along contiguous memory; the extension map picks the source rows.
#include "wsq/codec/wavelet_analysis.h"

namespace kiv {
namespace {

// Positions of the extended signal the analysis taps reach for a signal of length n.
void AnalysisRange(const WsqFilterBank& bank, int n, WsqLineMap* map) {
  int lowCount = n - n / 2;
  int highCount = n / 2;
  int first = bank.analysisLow.minOffset;
  int last = 2 * (lowCount - 1) + bank.analysisLow.maxOffset;
  if (highCount > 0) {
    if (bank.analysisHigh.minOffset < first) first = bank.analysisHigh.minOffset;
    int highLast = 2 * (highCount - 1) + bank.analysisHigh.maxOffset;
    if (highLast > last) last = highLast;
  }
  map->first = first;
  map->count = last - first + 1;
}

// out[n * outStep] = sum of taps on ext at 2n, for n < count; ext indexed from position first.
inline void FilterLine(const WsqTaps& taps, const double* ext, int first, int count, double* out) {
  const double* base = ext - first;
  for (int n = 0; n < count; ++n) {
    const double* at = base + 2 * n;
    double sum = 0.0;
    for (int t = 0; t < taps.count; ++t) sum += taps.coefficient[t] * at[taps.offset[t]];
    out[n] = sum;
  }
}

void AnalyzeRows(const double* source, double* destination, int stride, const WsqRect& r,
                 const WsqFilterBank& bank, WsqTransformScratch* scratch) {
  WsqLineMap map;
  map.index = scratch->indexA;
  map.sign = scratch->signA;
  AnalysisRange(bank, r.width, &map);
  ExtendSignal(r.width, bank.oddLength, &map);
  int lowCount = r.width - r.width / 2;
  int highCount = r.width / 2;
  int lowStart = r.invertX ? highCount : 0;
  int highStart = r.invertX ? 0 : lowCount;
  double* ext = scratch->lineA;
  for (int row = 0; row < r.height; ++row) {
    const double* src = source + size_t(r.y + row) * stride + r.x;
    double* dst = destination + size_t(r.y + row) * stride + r.x;
    for (int i = 0; i < map.count; ++i) ext[i] = src[map.index[i]];
    FilterLine(bank.analysisLow, ext, map.first, lowCount, dst + lowStart);
    FilterLine(bank.analysisHigh, ext, map.first, highCount, dst + highStart);
  }
}

void FilterColumns(const WsqTaps& taps, const double* source, double* destination, int stride,
                   const WsqRect& r, const WsqLineMap& map, int count, int start) {
  for (int n = 0; n < count; ++n) {
    double* dst = destination + size_t(r.y + start + n) * stride + r.x;
    for (int t = 0; t < taps.count; ++t) {
      int row = map.index[2 * n + taps.offset[t] - map.first];
      const double* src = source + size_t(r.y + row) * stride + r.x;
      double c = taps.coefficient[t];
      if (t == 0) {
        for (int x = 0; x < r.width; ++x) dst[x] = c * src[x];
      } else {
        for (int x = 0; x < r.width; ++x) dst[x] += c * src[x];
      }
    }
  }
}

void AnalyzeColumns(const double* source, double* destination, int stride, const WsqRect& r,
                    const WsqFilterBank& bank, WsqTransformScratch* scratch) {
  WsqLineMap map;
  map.index = scratch->indexA;
  map.sign = scratch->signA;
  AnalysisRange(bank, r.height, &map);
  ExtendSignal(r.height, bank.oddLength, &map);
  int lowCount = r.height - r.height / 2;
  int highCount = r.height / 2;
  int lowStart = r.invertY ? highCount : 0;
  int highStart = r.invertY ? 0 : lowCount;
  FilterColumns(bank.analysisLow, source, destination, stride, r, map, lowCount, lowStart);
  FilterColumns(bank.analysisHigh, source, destination, stride, r, map, highCount, highStart);
}

}  // namespace

void AnalyzeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                  WsqTransformScratch* scratch) {
  int stride = geometry.width;
  for (int k = 0; k < kWsqRegionCount; ++k) {
    const WsqRect& r = geometry.regions[k];
    if (r.width == 0 || r.height == 0) continue;
    AnalyzeRows(plane, scratch->plane, stride, r, bank, scratch);
    AnalyzeColumns(scratch->plane, plane, stride, r, bank, scratch);
  }
}

}  // namespace kiv
