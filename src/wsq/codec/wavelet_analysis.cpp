// Forward transform, in place. Rows: each row is gathered through the extension map into its
// even and odd samples (two line buffers), and every output half is a weighted sum of shifted
// views of those, so the filter loops run along contiguous memory. Columns: a strip holds a band
// of the region's columns (its filtered rows written there when the whole region fits, else the
// band copied out of the plane), and every output row segment is a weighted sum of whole strip
// rows that the extension map picks.
#include "wsq/codec/wavelet_analysis.h"

#include <cstddef>
#include <cstdint>

#include "wsq/codec/combine_lines.h"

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
  if (first % 2 != 0) --first;  // start on an even position: entry 0 of the even samples
  map->first = first;
  map->count = last - first + 1;
}

// The extension map of a line of n samples as the analysis taps reach it, in the scratch's
// first index and sign buffers.
WsqLineMap AnalysisMap(const WsqFilterBank& bank, int n, WsqTransformScratch* scratch) {
  WsqLineMap map;
  map.index = scratch->indexA;
  map.sign = scratch->signA;
  AnalysisRange(bank, n, &map);
  ExtendSignal(n, bank.oddLength, &map);
  return map;
}

// Views into the even (E) and odd (O) samples of the extended line for each tap: the sample at
// position 2n + o is E[n + (o - first) / 2] or O[n + (o - 1 - first) / 2].
void TapViews(const WsqTaps& taps, const double* even, const double* odd, int first,
              const double** views) {
  for (int t = 0; t < taps.count; ++t) {
    int o = taps.offset[t];
    views[t] = ((o - first) % 2 == 0) ? even + (o - first) / 2 : odd + (o - 1 - first) / 2;
  }
}

// The samples of one row as the row filters read them: the plane's doubles, or (for the first
// split, straight from the image) pixels looked up in their normalised values.
struct PlaneRow {
  const double* samples;
  double operator[](ptrdiff_t i) const { return samples[i]; }
};
struct PixelRow {
  const uint8_t* pixels;
  const double* normalised;  // 256 entries
  double operator[](ptrdiff_t i) const { return normalised[pixels[i]]; }
};

// Filters the rows of region r; rowAt(row) gives the samples of region row `row`, and the
// filtered row goes to out + row * outStride (the row itself when filtered in place). Only rows
// 0 .. rowCount - 1 are filtered.
template <typename RowAt>
void AnalyzeRows(const WsqRect& r, const WsqFilterBank& bank, CombineLinesKernel combine,
                 WsqTransformScratch* scratch, double* out, size_t outStride, int rowCount,
                 RowAt&& rowAt) {
  const WsqLineMap map = AnalysisMap(bank, r.width, scratch);
  const auto [lowCount, highCount, lowStart, highStart] = SplitHalves(r.width, r.invertX);
  double* even = scratch->lineA;
  double* odd = scratch->lineB;
  const double* lowViews[kWsqMaxFilterTaps];
  const double* highViews[kWsqMaxFilterTaps];
  TapViews(bank.analysisLow, even, odd, map.first, lowViews);
  TapViews(bank.analysisHigh, even, odd, map.first, highViews);
  const int32_t* index = map.index;
  int pairs = map.count / 2;
  bool extra = (map.count & 1) != 0;
  // Pairs whose both positions first + 2i and first + 2i + 1 lie inside 0 .. width - 1.
  int i0 = map.first < 0 ? (1 - map.first) / 2 : 0;
  int i1 = (r.width - 2 - map.first) >= 0 ? (r.width - 2 - map.first) / 2 + 1 : 0;
  if (i1 > pairs) i1 = pairs;
  if (i0 > i1) i0 = i1;
  for (int row = 0; row < rowCount; ++row) {
    const auto src = rowAt(row);
    // The row is gathered into the line buffers first, so the filters may write over it.
    double* dst = out + size_t(row) * outStride;
    // Inside the row the map is the identity: pairs i0 .. i1 - 1 are copied straight.
    for (int i = 0; i < i0; ++i) {
      even[i] = src[index[2 * i]];
      odd[i] = src[index[2 * i + 1]];
    }
    for (int i = i0; i < i1; ++i) {
      even[i] = src[map.first + 2 * i];
      odd[i] = src[map.first + 2 * i + 1];
    }
    for (int i = i1; i < pairs; ++i) {
      even[i] = src[index[2 * i]];
      odd[i] = src[index[2 * i + 1]];
    }
    if (extra) even[pairs] = src[index[2 * pairs]];
    combine(dst + lowStart, lowViews, bank.analysisLow.coefficient, bank.analysisLow.count,
            lowCount);
    combine(dst + highStart, highViews, bank.analysisHigh.coefficient, bank.analysisHigh.count,
            highCount);
  }
}

// Rows first .. r.height - 1 of region r (not inverted across) restricted to a band: samples
// j0 .. j0 + lowColumns - 1 of the low-pass half, into lowOut + row * lowStride + j0, and samples
// j0 .. j0 + highColumns - 1 of the high-pass half, into highOut + (row - first) * highStride.
// The same sums as AnalyzeRows makes, gathering only the part of each row the band reaches. The
// row map is built in the scratch's second index and sign buffers.
template <typename RowAt>
void AnalyzeRowBand(const WsqRect& r, const WsqFilterBank& bank, CombineLinesKernel combine,
                    WsqTransformScratch* scratch, int first, int j0, int lowColumns,
                    int highColumns, double* lowOut, size_t lowStride, double* highOut,
                    size_t highStride, RowAt&& rowAt) {
  WsqLineMap map;
  map.index = scratch->indexB;
  map.sign = scratch->signB;
  AnalysisRange(bank, r.width, &map);
  ExtendSignal(r.width, bank.oddLength, &map);
  const WsqTaps& low = bank.analysisLow;
  const WsqTaps& high = bank.analysisHigh;
  double* even = scratch->lineA;
  double* odd = scratch->lineB;
  const double* lowViews[kWsqMaxFilterTaps];
  const double* highViews[kWsqMaxFilterTaps];
  TapViews(low, even, odd, map.first, lowViews);
  TapViews(high, even, odd, map.first, highViews);
  for (int t = 0; t < low.count; ++t) lowViews[t] += j0;
  for (int t = 0; t < high.count; ++t) highViews[t] += j0;
  // Entries of the even and odd samples the band's sums read (map.first is even and at most
  // every offset, so the halvings round down).
  int lo = j0 + ((low.minOffset < high.minOffset ? low.minOffset : high.minOffset) - map.first) / 2;
  int hi = j0 + lowColumns - 1 + (low.maxOffset - map.first) / 2;
  if (highColumns > 0) {
    int highLast = j0 + highColumns - 1 + (high.maxOffset - map.first) / 2;
    if (highLast > hi) hi = highLast;
  }
  // Entries lo .. i0 - 1 and i1 .. hi reach past the row's ends and go through the map; between
  // them the map is the identity.
  int i0 = map.first < 0 ? (1 - map.first) / 2 : 0;
  int i1 = (r.width - 2 - map.first) >= 0 ? (r.width - 2 - map.first) / 2 + 1 : 0;
  if (i0 < lo) i0 = lo;
  if (i1 > hi + 1) i1 = hi + 1;
  if (i1 < i0) i1 = i0;
  const int32_t* index = map.index;
  for (int row = first; row < r.height; ++row) {
    const auto src = rowAt(row);
    for (int i = lo; i < i0; ++i) {
      if (2 * i < map.count) even[i] = src[index[2 * i]];
      if (2 * i + 1 < map.count) odd[i] = src[index[2 * i + 1]];
    }
    for (int i = i0; i < i1; ++i) {
      even[i] = src[map.first + 2 * i];
      odd[i] = src[map.first + 2 * i + 1];
    }
    for (int i = i1; i <= hi; ++i) {
      if (2 * i < map.count) even[i] = src[index[2 * i]];
      if (2 * i + 1 < map.count) odd[i] = src[index[2 * i + 1]];
    }
    combine(lowOut + size_t(row) * lowStride + j0, lowViews, low.coefficient, low.count,
            lowColumns);
    combine(highOut + size_t(row - first) * highStride, highViews, high.coefficient, high.count,
            highColumns);
  }
}

void FilterColumns(const WsqTaps& taps, CombineLinesKernel combine, const double* strip,
                   int stripWidth, double* destination, int stride, const WsqRect& r, int x0,
                   int columns, const WsqLineMap& map, int count, int start) {
  const double* rows[kWsqMaxFilterTaps];
  for (int n = 0; n < count; ++n) {
    for (int t = 0; t < taps.count; ++t) {
      int row = map.index[2 * n + taps.offset[t] - map.first];
      rows[t] = strip + size_t(row) * stripWidth;
    }
    double* dst = destination + size_t(r.y + start + n) * stride + r.x + x0;
    combine(dst, rows, taps.coefficient, taps.count, columns);
  }
}

// One split of region r: the rows, then the columns, which are filtered from a strip holding a
// band of them into the plane. A region that fits in the strip has its filtered rows written
// there; a larger one has them filtered in place and its columns copied out a band at a time.
// Without keepQuarter the lower-right quarter (high-pass both ways) is neither computed nor
// stored, and the plane's memory there is not touched: rowAt must then read a source apart from
// the plane, as the lower rows are filtered band by band while the plane fills.
template <typename RowAt>
void AnalyzeRegion(double* plane, int stride, const WsqRect& r, const WsqFilterBank& bank,
                   CombineLinesKernel combine, WsqTransformScratch* scratch, bool keepQuarter,
                   RowAt&& rowAt) {
  const bool fits = size_t(r.width) * size_t(r.height) <= scratch->stripCapacity;
  const int stripWidth = fits ? r.width : StripColumns(*scratch, r.height);
  const WsqHalves across = SplitHalves(r.width, r.invertX);
  const WsqHalves down = SplitHalves(r.height, r.invertY);
  // The quarter's rows and columns (those of the second half each way when not inverted).
  const int quarterX = r.invertX ? 0 : across.lowCount;
  const int quarterY = r.invertY ? 0 : down.lowCount;
  const bool quarter = !keepQuarter && !r.invertX && !r.invertY && across.highCount > 0;
  // Without the quarter, a region larger than the strip has only its upper rows filtered whole;
  // its lower rows are filtered band by band below, their high-pass halves into the strip.
  const bool banded = quarter && !fits;
  if (fits) {
    AnalyzeRows(r, bank, combine, scratch, scratch->strip, size_t(stripWidth), r.height, rowAt);
  } else {
    AnalyzeRows(r, bank, combine, scratch, plane + size_t(r.y) * stride + r.x, size_t(stride),
                banded ? quarterY : r.height, rowAt);
  }
  // The rows' extension map is done with: the columns' takes its buffers.
  const WsqLineMap map = AnalysisMap(bank, r.height, scratch);
  // Columns from .. to - 1 a band at a time; the right ones (without the quarter) get their
  // low-pass half only.
  auto filterBands = [&](int from, int to, bool right) {
    for (int x0 = from; x0 < to; x0 += stripWidth) {
      int columns = to - x0 < stripWidth ? to - x0 : stripWidth;
      double* strip = scratch->strip + (fits ? x0 : 0);
      if (!fits && !right) {
        CopyColumnsToStrip(plane, stride, r, x0, columns, strip, stripWidth);
      } else if (!fits) {
        // The upper rows from the plane; the lower rows' band of both halves filtered now, the
        // low-pass samples (and, in the last band, the low-pass half's extra one) into the plane.
        const WsqRect upper = {r.x, r.y, r.width, quarterY, false, false};
        CopyColumnsToStrip(plane, stride, upper, x0, columns, strip, stripWidth);
        const int j0 = x0 - quarterX;
        const int lowColumns = x0 + columns == to ? across.lowCount - j0 : columns;
        AnalyzeRowBand(r, bank, combine, scratch, quarterY, j0, lowColumns, columns,
                       plane + size_t(r.y) * stride + r.x, size_t(stride),
                       strip + size_t(quarterY) * stripWidth, size_t(stripWidth), rowAt);
      }
      FilterColumns(bank.analysisLow, combine, strip, stripWidth, plane, stride, r, x0, columns,
                    map, down.lowCount, down.lowStart);
      if (!right) {
        FilterColumns(bank.analysisHigh, combine, strip, stripWidth, plane, stride, r, x0, columns,
                      map, down.highCount, down.highStart);
      }
    }
  };
  if (quarter) {
    // The right half first: its bands finish the lower rows' low-pass halves the left one reads.
    filterBands(quarterX, r.width, true);
    filterBands(0, quarterX, false);
  } else {
    filterBands(0, r.width, false);
  }
}

// Every region's split in turn. With pixels, the first split (the whole image) reads its rows
// from them instead of the plane.
void AnalyzeRegions(const uint8_t* pixels, const double* normalised, double* plane,
                    const WsqGeometry& geometry, const WsqFilterBank& bank,
                    WsqTransformScratch* scratch) {
  const CombineLinesKernel combine = CombineLinesFor(CurrentVectorLevel());
  int stride = geometry.width;
  for (int k = 0; k < kWsqRegionCount; ++k) {
    const WsqRect& r = geometry.regions[k];
    if (r.width == 0 || r.height == 0) continue;
    if (k == 0 && pixels != nullptr) {  // the whole image
      // The lower-right quarter is never coded: the encoder leaves it out.
      AnalyzeRegion(plane, stride, r, bank, combine, scratch, false, [&](int row) {
        return PixelRow{pixels + size_t(row) * stride, normalised};
      });
    } else {
      AnalyzeRegion(plane, stride, r, bank, combine, scratch, true,
                    [&](int row) { return PlaneRow{plane + size_t(r.y + row) * stride + r.x}; });
    }
  }
}

}  // namespace

void AnalyzeImage(double* plane, const WsqGeometry& geometry, const WsqFilterBank& bank,
                  WsqTransformScratch* scratch) {
  AnalyzeRegions(nullptr, nullptr, plane, geometry, bank, scratch);
}

void AnalyzePixels(const uint8_t* pixels, const double normalised[256], double* plane,
                   const WsqGeometry& geometry, const WsqFilterBank& bank,
                   WsqTransformScratch* scratch) {
  AnalyzeRegions(pixels, normalised, plane, geometry, bank, scratch);
}

}  // namespace kiv
