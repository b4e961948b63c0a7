// Inverse transform. Each output sample 2n + p is the sum of the parity-p synthesis taps on the
// extended low-pass subband plus those on the extended high-pass subband, both at base n.
// Both passes work in place. Columns: a strip of columns is copied out, and every output row
// segment is a weighted sum of whole strip rows that the extension maps pick (terms the
// extension makes zero are left out). Rows: the two extended subbands are gathered into line
// buffers; the even and the odd outputs are weighted sums of shifted views of them, interleaved
// back into the row.
#include "wsq/codec/wavelet_synthesis.h"

#include "wsq/codec/combine_lines.h"

namespace kiv {
namespace {

// Subband positions the parity-0 and parity-1 taps reach for a signal of length n.
void SynthesisRange(const WsqTaps taps[2], int n, WsqLineMap* map) {
  int counts[2] = {n - n / 2, n / 2};
  bool any = false;
  int first = 0;
  int last = 0;
  for (int p = 0; p < 2; ++p) {
    if (counts[p] == 0 || taps[p].count == 0) continue;
    int f = taps[p].minOffset;
    int l = counts[p] - 1 + taps[p].maxOffset;
    if (!any || f < first) first = f;
    if (!any || l > last) last = l;
    any = true;
  }
  map->first = first;
  map->count = any ? last - first + 1 : 0;
}

void PrepareMaps(const WsqFilterBank& bank, int n, WsqTransformScratch* scratch, WsqLineMap* low,
                 WsqLineMap* high) {
  low->index = scratch->indexA;
  low->sign = scratch->signA;
  high->index = scratch->indexB;
  high->sign = scratch->signB;
  SynthesisRange(bank.synthesisLow, n, low);
  SynthesisRange(bank.synthesisHigh, n, high);
  ExtendSubband(n, bank.oddLength, false, low);
  ExtendSubband(n, bank.oddLength, true, high);
}

// The extended subband of count samples from src: a straight copy inside, the extension map at
// the borders. Positions the extension makes zero read nothing (an empty subband has no
// samples).
void GatherExtended(const WsqLineMap& map, const double* src, int count, double* ext) {
  int inside0 = -map.first;  // entry of sample 0
  for (int i = 0; i < map.count; ++i) {
    if (i == inside0 && count > 0 && inside0 >= 0 && inside0 + count <= map.count) {
      for (int k = 0; k < count; ++k) ext[inside0 + k] = src[k];
      i += count - 1;
      continue;
    }
    ext[i] = map.sign[i] == 0.0 ? 0.0 : map.sign[i] * src[map.index[i]];
  }
}

void SynthesizeColumns(double* plane, int stride, const WsqRect& r, const WsqFilterBank& bank,
                       WsqTransformScratch* scratch) {
  WsqLineMap low;
  WsqLineMap high;
  PrepareMaps(bank, r.height, scratch, &low, &high);
  const auto [lowCount, highCount, lowStart, highStart] = SplitHalves(r.height, r.invertY);
  int stripWidth = StripColumns(*scratch, r.height);
  const double* rows[kMaxCombinedLines];
  double coefficients[kMaxCombinedLines];
  for (int x0 = 0; x0 < r.width; x0 += stripWidth) {
    int columns = r.width - x0 < stripWidth ? r.width - x0 : stripWidth;
    double* strip = scratch->strip;
    CopyColumnsToStrip(plane, stride, r, x0, columns, strip, stripWidth);
    for (int m = 0; m < r.height; ++m) {
      int p = m & 1;
      int n = m >> 1;
      int terms = 0;
      for (int band = 0; band < 2; ++band) {
        const WsqTaps& taps = band == 0 ? bank.synthesisLow[p] : bank.synthesisHigh[p];
        const WsqLineMap& map = band == 0 ? low : high;
        int start = band == 0 ? lowStart : highStart;
        for (int t = 0; t < taps.count; ++t) {
          int at = n + taps.offset[t] - map.first;
          double c = taps.coefficient[t] * map.sign[at];
          if (c == 0.0) continue;
          rows[terms] = strip + size_t(start + map.index[at]) * stripWidth;
          coefficients[terms] = c;
          ++terms;
        }
      }
      double* dst = plane + size_t(r.y + m) * stride + r.x + x0;
      CombineLines(dst, rows, coefficients, terms, columns);
    }
  }
}

void SynthesizeRows(double* plane, int stride, const WsqRect& r, const WsqFilterBank& bank,
                    WsqTransformScratch* scratch) {
  WsqLineMap low;
  WsqLineMap high;
  PrepareMaps(bank, r.width, scratch, &low, &high);
  const auto [lowCount, highCount, lowStart, highStart] = SplitHalves(r.width, r.invertX);
  double* lowExt = scratch->lineA;
  double* highExt = scratch->lineB;
  double* evenOut = scratch->lineC;
  double* oddOut = scratch->lineD;
  int outCount[2] = {lowCount, highCount};
  double* out[2] = {evenOut, oddOut};
  const double* views[2][kMaxCombinedLines];
  double coefficients[2][kMaxCombinedLines];
  int terms[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    if (outCount[p] == 0) continue;
    const WsqTaps& lt = bank.synthesisLow[p];
    const WsqTaps& ht = bank.synthesisHigh[p];
    for (int t = 0; t < lt.count; ++t) {
      views[p][terms[p]] = lowExt - low.first + lt.offset[t];
      coefficients[p][terms[p]++] = lt.coefficient[t];
    }
    for (int t = 0; t < ht.count; ++t) {
      views[p][terms[p]] = highExt - high.first + ht.offset[t];
      coefficients[p][terms[p]++] = ht.coefficient[t];
    }
  }
  for (int row = 0; row < r.height; ++row) {
    double* dst = plane + size_t(r.y + row) * stride + r.x;
    const double* src = dst;  // gathered into the line buffers before the row is rewritten
    const double* lowSrc = src + lowStart;
    const double* highSrc = src + highStart;
    GatherExtended(low, lowSrc, lowCount, lowExt);
    GatherExtended(high, highSrc, highCount, highExt);
    for (int p = 0; p < 2; ++p) {
      if (outCount[p] > 0) CombineLines(out[p], views[p], coefficients[p], terms[p], outCount[p]);
    }
    for (int n = 0; n < highCount; ++n) {
      dst[2 * n] = evenOut[n];
      dst[2 * n + 1] = oddOut[n];
    }
    if (lowCount > highCount) dst[2 * highCount] = evenOut[highCount];
  }
}

}  // namespace

void SynthesizeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                     WsqTransformScratch* scratch) {
  int stride = geometry.width;
  for (int k = kWsqRegionCount - 1; k >= 0; --k) {
    const WsqRect& r = geometry.regions[k];
    if (r.width == 0 || r.height == 0) continue;
    SynthesizeColumns(plane, stride, r, bank, scratch);
    SynthesizeRows(plane, stride, r, bank, scratch);
  }
}

}  // namespace kiv
