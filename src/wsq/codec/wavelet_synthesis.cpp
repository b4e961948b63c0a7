// Inverse transform. Each output sample 2n + p is the sum of the parity-p synthesis taps on the
// extended low-pass subband plus those on the extended high-pass subband, both at base n.
// Columns combine whole rows (contiguous loops); rows are gathered into two line buffers first.
#include "wsq/codec/wavelet_synthesis.h"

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

void SynthesizeColumns(const double* source, double* destination, int stride, const WsqRect& r,
                       const WsqFilterBank& bank, WsqTransformScratch* scratch) {
  WsqLineMap low;
  WsqLineMap high;
  PrepareMaps(bank, r.height, scratch, &low, &high);
  int lowCount = r.height - r.height / 2;
  int highCount = r.height / 2;
  int lowStart = r.invertY ? highCount : 0;
  int highStart = r.invertY ? 0 : lowCount;
  for (int m = 0; m < r.height; ++m) {
    int p = m & 1;
    int n = m >> 1;
    double* dst = destination + size_t(r.y + m) * stride + r.x;
    bool written = false;
    for (int band = 0; band < 2; ++band) {
      const WsqTaps& taps = band == 0 ? bank.synthesisLow[p] : bank.synthesisHigh[p];
      const WsqLineMap& map = band == 0 ? low : high;
      int start = band == 0 ? lowStart : highStart;
      for (int t = 0; t < taps.count; ++t) {
        int at = n + taps.offset[t] - map.first;
        double c = taps.coefficient[t] * map.sign[at];
        if (c == 0.0) continue;
        const double* src = source + size_t(r.y + start + map.index[at]) * stride + r.x;
        if (!written) {
          for (int x = 0; x < r.width; ++x) dst[x] = c * src[x];
          written = true;
        } else {
          for (int x = 0; x < r.width; ++x) dst[x] += c * src[x];
        }
      }
    }
    if (!written) {
      for (int x = 0; x < r.width; ++x) dst[x] = 0.0;
    }
  }
}

void SynthesizeRows(const double* source, double* destination, int stride, const WsqRect& r,
                    const WsqFilterBank& bank, WsqTransformScratch* scratch) {
  WsqLineMap low;
  WsqLineMap high;
  PrepareMaps(bank, r.width, scratch, &low, &high);
  int lowCount = r.width - r.width / 2;
  int highCount = r.width / 2;
  int lowStart = r.invertX ? highCount : 0;
  int highStart = r.invertX ? 0 : lowCount;
  double* lowExt = scratch->lineA;
  double* highExt = scratch->lineB;
  for (int row = 0; row < r.height; ++row) {
    const double* src = source + size_t(r.y + row) * stride + r.x;
    double* dst = destination + size_t(r.y + row) * stride + r.x;
    for (int i = 0; i < low.count; ++i) lowExt[i] = low.sign[i] * src[lowStart + low.index[i]];
    for (int i = 0; i < high.count; ++i) {
      highExt[i] = high.sign[i] * src[highStart + high.index[i]];
    }
    const double* lowBase = lowExt - low.first;
    const double* highBase = highExt - high.first;
    for (int m = 0; m < r.width; ++m) {
      int p = m & 1;
      int n = m >> 1;
      const WsqTaps& lt = bank.synthesisLow[p];
      const WsqTaps& ht = bank.synthesisHigh[p];
      double sum = 0.0;
      for (int t = 0; t < lt.count; ++t) sum += lt.coefficient[t] * lowBase[n + lt.offset[t]];
      for (int t = 0; t < ht.count; ++t) sum += ht.coefficient[t] * highBase[n + ht.offset[t]];
      dst[m] = sum;
    }
  }
}

}  // namespace

void SynthesizeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                     WsqTransformScratch* scratch) {
  int stride = geometry.width;
  for (int k = kWsqRegionCount - 1; k >= 0; --k) {
    const WsqRect& r = geometry.regions[k];
    if (r.width == 0 || r.height == 0) continue;
    SynthesizeColumns(plane, scratch->plane, stride, r, bank, scratch);
    SynthesizeRows(scratch->plane, plane, stride, r, bank, scratch);
  }
}

}  // namespace kiv
