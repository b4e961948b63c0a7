// Inverse transform, pulled row by row from the top region. Each output sample 2n + p is the
// sum of the parity-p synthesis taps on the extended low-pass subband plus those on the extended
// high-pass subband, both at base n. Columns: a region's row m is a weighted sum of whole rows
// of its upper or lower quadrants that the extension maps pick (terms the extension makes zero
// are left out), taken from those quadrants' buffered rows; the left and right quadrants are
// summed separately, which gives every sample the same terms. Rows: the two extended halves of
// that row are gathered into line buffers; the even and odd outputs are weighted sums of shifted
// views of them, interleaved into the region's row.
//
// Every region, subband and the uncoded quarter is a node with a ring of its most recent rows;
// the ring holds as many rows as its parent ever needs at once (found by walking the parent's
// rows once), so a row is made once and is still there while any later row of the parent needs
// it. The two quadrants of a half share one ring, side by side, so that each of its rows is a
// whole row of the parent, as the parent's column pass reads it; a quadrant that is all zeros
// keeps the zeros it was given and is never made.
#include "wsq/codec/wavelet_synthesis.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "support/allocation.h"
#include "wsq/codec/combine_lines.h"
#include "wsq/codec/dequantize_row.h"
#include "wsq/codec/line_extension.h"
#include "wsq/codec/subband_geometry.h"
#include "wsq/codec/wavelet_scratch.h"

namespace kiv {
namespace {

// Node numbers: regions 0..19, subband k at kSubbandNode + k, the uncoded quarter last.
constexpr int kSubbandNode = kWsqRegionCount;
constexpr int kQuarterNode = kSubbandNode + kWsqSubbandCount;
constexpr int kNodeCount = kQuarterNode + 1;

struct Node {
  int width = 0;
  int height = 0;
  bool zero = true;  // every row is 0 (or the node has no samples)
  // A subband of the index sequence: its first index, bin width and half zero width. Its indices
  // before wideAt are 16-bit (from narrow on), the others 32-bit (from indices on).
  const int16_t* narrow = nullptr;
  const int32_t* indices = nullptr;
  size_t wideAt = 0;
  double binWidth = 0.0;
  double halfZero = 0.0;
  // A rectangle of the input plane.
  const double* plane = nullptr;
  // A region: its quadrants' nodes and where the halves are split.
  bool region = false;
  int child[4] = {0, 0, 0, 0};
  int firstWidth = 0;
  int firstHeight = 0;
  bool invertX = false;
  bool invertY = false;
  WsqLineMap columnLow, columnHigh, rowLow, rowHigh;
  // Ring of the latest rows: rows 0 .. produced - 1 made, the last capacity of them kept, row y
  // in slot y % capacity, slots stride samples apart (the width of the parent, whose half it
  // shares).
  double* ring = nullptr;
  size_t stride = 0;
  int capacity = 0;
  int produced = 0;
};

struct Synthesis {
  const WsqFilterBank* bank = nullptr;
  // Kernels of the calling thread's vector level, taken once.
  CombineLinesKernel combine = nullptr;
  DequantizeRowKernel dequantize = nullptr;
  DequantizeNarrowRowKernel dequantizeNarrow = nullptr;
  double binCentre = 0.0;
  Node nodes[kNodeCount];
  double* columnRow = nullptr;  // a region's row after its column pass
  double* topRow = nullptr;     // the top region's row, handed to the output
  bool evicted = false;         // a ring let go of a row that was needed again
  double* lineA = nullptr;
  double* lineB = nullptr;
  double* lineC = nullptr;
  double* lineD = nullptr;
};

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

// The extended subband of count samples from src: a straight copy inside, the extension map at
// the borders. Positions the extension makes zero read nothing (an empty subband has no
// samples).
void GatherExtended(const WsqLineMap& map, const double* src, int count, double* ext) {
  const int inside0 = -map.first;  // entry of sample 0
  int begin = 0;                   // entries begin .. end - 1 are the samples themselves
  int end = 0;
  if (count > 0 && inside0 >= 0 && inside0 + count <= map.count) {
    begin = inside0;
    end = inside0 + count;
  }
  auto extended = [&](int i) { return map.sign[i] == 0.0 ? 0.0 : map.sign[i] * src[map.index[i]]; };
  for (int i = 0; i < begin; ++i) ext[i] = extended(i);
  if (end > begin) std::memcpy(ext + begin, src, size_t(end - begin) * sizeof(double));
  for (int i = end; i < map.count; ++i) ext[i] = extended(i);
}

// The rows of a region (in region coordinates) that its row m combines, with their weights.
int ColumnTerms(const Node& node, const WsqFilterBank& bank, int m, int* rows,
                double* coefficients) {
  const auto [lowCount, highCount, lowStart, highStart] = SplitHalves(node.height, node.invertY);
  (void)lowCount;
  (void)highCount;
  const int p = m & 1;
  const int n = m >> 1;
  int terms = 0;
  for (int band = 0; band < 2; ++band) {
    const WsqTaps& taps = band == 0 ? bank.synthesisLow[p] : bank.synthesisHigh[p];
    const WsqLineMap& map = band == 0 ? node.columnLow : node.columnHigh;
    const int start = band == 0 ? lowStart : highStart;
    for (int t = 0; t < taps.count; ++t) {
      const int at = n + taps.offset[t] - map.first;
      const double c = taps.coefficient[t] * map.sign[at];
      if (c == 0.0) continue;
      rows[terms] = start + map.index[at];
      coefficients[terms] = c;
      ++terms;
    }
  }
  return terms;
}

void MakeRowsThrough(Synthesis* s, int id, int y);

// Row y of a subband or of a rectangle of the plane.
void MakeLeafRow(const Synthesis& s, const Node& node, int y, double* out) {
  if (node.plane != nullptr) {
    const double* src = node.plane + size_t(y) * size_t(s.nodes[0].width);
    for (int i = 0; i < node.width; ++i) out[i] = src[i];
    return;
  }
  const size_t first = size_t(y) * size_t(node.width);
  const size_t narrowCount =
      first < node.wideAt ? std::min(size_t(node.width), node.wideAt - first) : 0;
  if (narrowCount != 0) {
    s.dequantizeNarrow(node.narrow + first, int(narrowCount), s.binCentre, node.binWidth,
                       node.halfZero, out);
  }
  if (narrowCount < size_t(node.width)) {
    s.dequantize(node.indices + (first + narrowCount - node.wideAt), node.width - int(narrowCount),
                 s.binCentre, node.binWidth, node.halfZero, out + narrowCount);
  }
}

// Row m of a region: its column pass over the quadrants' rows into columnRow, then its row
// pass into out.
void MakeRegionRow(Synthesis* s, const Node& node, int m, double* out) {
  const WsqFilterBank& bank = *s->bank;
  int rows[kMaxCombinedLines];
  double coefficients[kMaxCombinedLines];
  const double* lines[kMaxCombinedLines];
  const int terms = ColumnTerms(node, bank, m, rows, coefficients);
  int highest[2] = {-1, -1};
  for (int t = 0; t < terms; ++t) {
    const int half = rows[t] < node.firstHeight ? 0 : 1;
    const int y = half == 0 ? rows[t] : rows[t] - node.firstHeight;
    if (y > highest[half]) highest[half] = y;
  }
  for (int half = 0; half < 2; ++half) {
    if (highest[half] < 0) continue;
    MakeRowsThrough(s, node.child[2 * half], highest[half]);
    MakeRowsThrough(s, node.child[2 * half + 1], highest[half]);
  }
  for (int t = 0; t < terms; ++t) {
    const bool upper = rows[t] < node.firstHeight;
    const int y = upper ? rows[t] : rows[t] - node.firstHeight;
    // The left quadrant's slot starts the shared row; the right one fills the rest of it.
    const Node& left = s->nodes[node.child[upper ? 0 : 2]];
    if (!left.zero && left.produced - y > left.capacity) s->evicted = true;
    lines[t] = left.ring + size_t(y % left.capacity) * left.stride;
  }
  double* column = s->columnRow;
  s->combine(column, lines, coefficients, terms, node.width);

  const auto [lowCount, highCount, lowStart, highStart] = SplitHalves(node.width, node.invertX);
  const WsqLineMap& low = node.rowLow;
  const WsqLineMap& high = node.rowHigh;
  double* lowExt = s->lineA;
  double* highExt = s->lineB;
  double* evenOut = s->lineC;
  double* oddOut = s->lineD;
  const int outCount[2] = {lowCount, highCount};
  double* result[2] = {evenOut, oddOut};
  const double* views[kMaxCombinedLines];
  double weights[kMaxCombinedLines];
  GatherExtended(low, column + lowStart, lowCount, lowExt);
  GatherExtended(high, column + highStart, highCount, highExt);
  for (int p = 0; p < 2; ++p) {
    if (outCount[p] == 0) continue;
    const WsqTaps& lt = bank.synthesisLow[p];
    const WsqTaps& ht = bank.synthesisHigh[p];
    int count = 0;
    for (int t = 0; t < lt.count; ++t) {
      views[count] = lowExt - low.first + lt.offset[t];
      weights[count++] = lt.coefficient[t];
    }
    for (int t = 0; t < ht.count; ++t) {
      views[count] = highExt - high.first + ht.offset[t];
      weights[count++] = ht.coefficient[t];
    }
    s->combine(result[p], views, weights, count, outCount[p]);
  }
  for (int n = 0; n < highCount; ++n) {
    out[2 * n] = evenOut[n];
    out[2 * n + 1] = oddOut[n];
  }
  if (lowCount > highCount) out[2 * highCount] = evenOut[highCount];
}

// Makes the rows of node id up to and including y that are not made yet (none for a node of
// zeros, whose ring holds zeros).
void MakeRowsThrough(Synthesis* s, int id, int y) {
  Node& node = s->nodes[id];
  while (!node.zero && node.produced <= y) {
    double* slot = node.ring + size_t(node.produced % node.capacity) * node.stride;
    if (node.region) {
      MakeRegionRow(s, node, node.produced, slot);
    } else {
      MakeLeafRow(*s, node, node.produced, slot);
    }
    ++node.produced;
  }
}

// The rows each quadrant of a region must keep: the most rows of the upper and of the lower
// half that the region's rows need, from the first one a row needs to the last one made so far.
void QuadrantCapacities(const Node& node, const WsqFilterBank& bank, int capacity[2]) {
  int rows[kMaxCombinedLines];
  double coefficients[kMaxCombinedLines];
  int highest[2] = {-1, -1};
  capacity[0] = 1;
  capacity[1] = 1;
  for (int m = 0; m < node.height; ++m) {
    int lowest[2] = {INT_MAX, INT_MAX};
    const int terms = ColumnTerms(node, bank, m, rows, coefficients);
    for (int t = 0; t < terms; ++t) {
      const int half = rows[t] < node.firstHeight ? 0 : 1;
      const int y = half == 0 ? rows[t] : rows[t] - node.firstHeight;
      if (y < lowest[half]) lowest[half] = y;
      if (y > highest[half]) highest[half] = y;
    }
    for (int half = 0; half < 2; ++half) {
      if (lowest[half] == INT_MAX) continue;
      const int need = highest[half] - lowest[half] + 1;
      if (need > capacity[half]) capacity[half] = need;
    }
  }
}

// The nodes of the tree for the geometry and input, without their memory.
void BuildNodes(const WsqSynthesisInput& input, const WsqGeometry& geometry, Synthesis* s) {
  size_t sequence = 0;
  for (int k = 0; k < kWsqSubbandCount; ++k) {
    Node& node = s->nodes[kSubbandNode + k];
    const WsqRect& r = geometry.subbands[k];
    node.width = r.width;
    node.height = r.height;
    if (input.plane != nullptr) {
      node.plane = input.plane + size_t(r.y) * size_t(geometry.width) + size_t(r.x);
      node.zero = false;
    } else if (k < kWsqCodedSubbands && input.table->binWidth[k] != 0.0) {
      const size_t size = size_t(r.width) * size_t(r.height);
      const size_t narrowEnd = input.narrowIndices != nullptr ? input.wideFrom : 0;
      node.wideAt = sequence < narrowEnd ? std::min(size, narrowEnd - sequence) : 0;
      if (node.wideAt != 0) node.narrow = input.narrowIndices + sequence;
      if (node.wideAt < size) node.indices = input.indices + (sequence + node.wideAt - narrowEnd);
      node.binWidth = input.table->binWidth[k];
      node.halfZero = input.table->zeroWidth[k] / 2.0;
      node.zero = false;
      sequence += size_t(r.width) * size_t(r.height);
    }
  }
  for (int r = 0; r < kWsqRegionCount; ++r) {
    Node& node = s->nodes[r];
    const WsqRect& rect = geometry.regions[r];
    node.width = rect.width;
    node.height = rect.height;
    node.region = true;
    node.zero = false;
    node.invertX = rect.invertX;
    node.invertY = rect.invertY;
    node.firstWidth = rect.invertX ? rect.width / 2 : rect.width - rect.width / 2;
    node.firstHeight = rect.invertY ? rect.height / 2 : rect.height - rect.height / 2;
    for (int q = 0; q < 4; ++q) {
      const int child = WsqSplitChild(r, q);
      node.child[q] = child >= kWsqRegionChild ? child - kWsqRegionChild
                      : child >= 0             ? kSubbandNode + child
                                               : kQuarterNode;
    }
  }
  // The uncoded quarter: quadrant 3 of R0.
  Node& quarter = s->nodes[kQuarterNode];
  const WsqRect& whole = geometry.regions[0];
  quarter.width = whole.width - s->nodes[0].firstWidth;
  quarter.height = whole.height - s->nodes[0].firstHeight;
  if (input.plane != nullptr) {
    quarter.plane = input.plane + size_t(s->nodes[0].firstHeight) * size_t(geometry.width) +
                    size_t(s->nodes[0].firstWidth);
    quarter.zero = false;
  }
  for (Node& node : s->nodes) {
    if (node.width == 0 || node.height == 0) node.zero = true;
  }
}

// Bytes carved for n items of T, rounded up to a multiple of 8.
template <typename T>
size_t Carved(size_t n) {
  const size_t bytes = n * sizeof(T);
  return bytes + (8 - bytes % 8) % 8;
}

struct Carver {
  uint8_t* at;
  template <typename T>
  T* Take(size_t n) {
    T* p = reinterpret_cast<T*>(at);
    at += Carved<T>(n);
    return p;
  }
};

// Sizes the maps of every region; the bytes of the maps and the shared lines.
size_t PlanMaps(const WsqGeometry& geometry, const WsqFilterBank& bank, Synthesis* s) {
  size_t bytes = 0;
  for (int r = 0; r < kWsqRegionCount; ++r) {
    Node& node = s->nodes[r];
    SynthesisRange(bank.synthesisLow, node.height, &node.columnLow);
    SynthesisRange(bank.synthesisHigh, node.height, &node.columnHigh);
    SynthesisRange(bank.synthesisLow, node.width, &node.rowLow);
    SynthesisRange(bank.synthesisHigh, node.width, &node.rowHigh);
    for (const WsqLineMap* map : {&node.columnLow, &node.columnHigh, &node.rowLow, &node.rowHigh}) {
      bytes += Carved<int32_t>(size_t(map->count)) + Carved<double>(size_t(map->count));
    }
  }
  const int longest = geometry.width > geometry.height ? geometry.width : geometry.height;
  const size_t line = size_t(WaveletLineCapacity(longest));
  return bytes + 2 * Carved<double>(size_t(geometry.width)) + 4 * Carved<double>(line);
}

// Carves and fills the maps, then the shared lines.
void CarveMaps(const WsqGeometry& geometry, const WsqFilterBank& bank, Synthesis* s,
               Carver* carver) {
  for (int r = 0; r < kWsqRegionCount; ++r) {
    Node& node = s->nodes[r];
    WsqLineMap* maps[4] = {&node.columnLow, &node.columnHigh, &node.rowLow, &node.rowHigh};
    for (int i = 0; i < 4; ++i) {
      maps[i]->index = carver->Take<int32_t>(size_t(maps[i]->count));
      maps[i]->sign = carver->Take<double>(size_t(maps[i]->count));
      ExtendSubband(i < 2 ? node.height : node.width, bank.oddLength, i % 2 == 1, maps[i]);
    }
  }
  const int longest = geometry.width > geometry.height ? geometry.width : geometry.height;
  const size_t line = size_t(WaveletLineCapacity(longest));
  s->columnRow = carver->Take<double>(size_t(geometry.width));
  s->topRow = carver->Take<double>(size_t(geometry.width));
  s->lineA = carver->Take<double>(line);
  s->lineB = carver->Take<double>(line);
  s->lineC = carver->Take<double>(line);
  s->lineD = carver->Take<double>(line);
}

// Rows a half of a region keeps, from the taps alone: the reach of the taps over both parities
// and one row more for the step between output rows, within the half's own rows.
// QuadrantCapacities gives the exact need, which this bound has held for every filter length
// pair from 1 to 255 and every region height tried; should a ring still let go of a row that is
// needed again, SynthesizeRows starts over with the exact need.
int BoundCapacity(const WsqFilterBank& bank, int rows) {
  int low = 0;
  int high = 0;
  for (int p = 0; p < 2; ++p) {
    for (const WsqTaps* taps : {&bank.synthesisLow[p], &bank.synthesisHigh[p]}) {
      if (taps->count == 0) continue;
      if (taps->minOffset < low) low = taps->minOffset;
      if (taps->maxOffset > high) high = taps->maxOffset;
    }
  }
  const int bound = high - low + 2;
  return rows < 1 ? 1 : (bound < rows ? bound : rows);
}

// The rows each half of each region keeps, exact (from the filled maps) or bounded, and their
// bytes.
size_t PlanRings(const WsqFilterBank& bank, const Synthesis& s, bool exact,
                 int capacity[kWsqRegionCount][2]) {
  size_t bytes = 0;
  for (int r = 0; r < kWsqRegionCount; ++r) {
    const Node& node = s.nodes[r];
    capacity[r][0] = 0;
    capacity[r][1] = 0;
    if (node.width == 0 || node.height == 0) continue;
    if (exact) {
      QuadrantCapacities(node, bank, capacity[r]);
    } else {
      capacity[r][0] = BoundCapacity(bank, node.firstHeight);
      capacity[r][1] = BoundCapacity(bank, node.height - node.firstHeight);
    }
    for (int half = 0; half < 2; ++half) {
      bytes += Carved<double>(size_t(capacity[r][half]) * size_t(node.width));
    }
  }
  return bytes;
}

// One ring per half of each region, shared by its two quadrants side by side, cleared.
void CarveRings(const int capacity[kWsqRegionCount][2], Synthesis* s, Carver* carver) {
  for (int r = 0; r < kWsqRegionCount; ++r) {
    const Node& node = s->nodes[r];
    if (node.width == 0 || node.height == 0) continue;
    for (int half = 0; half < 2; ++half) {
      const int rows = capacity[r][half];
      const size_t samples = size_t(rows) * size_t(node.width);
      double* ring = carver->Take<double>(samples);
      std::memset(ring, 0, samples * sizeof(double));
      for (int side = 0; side < 2; ++side) {
        Node& child = s->nodes[node.child[2 * half + side]];
        child.ring = ring + (side == 0 ? 0 : node.firstWidth);
        child.stride = size_t(node.width);
        child.capacity = rows;
      }
    }
  }
}

// The regions' shape, without the input: what the memory depends on.
void BuildShape(const WsqGeometry& geometry, Synthesis* s) {
  WsqSynthesisInput none;
  WsqQuantizationTable zeros;
  none.table = &zeros;
  BuildNodes(none, geometry, s);
}

}  // namespace

size_t SynthesisWorkBytes(const WsqGeometry& geometry, const WsqFilterBank& bank) {
  Synthesis s;
  BuildShape(geometry, &s);
  int capacity[kWsqRegionCount][2];
  return PlanMaps(geometry, bank, &s) + PlanRings(bank, s, false, capacity);
}

bool SynthesizeRows(const WsqSynthesisInput& input, const WsqGeometry& geometry,
                    const WsqFilterBank& bank,
                    void (*output)(void* context, int y, const double* row), void* context,
                    void* work) {
  Synthesis s;
  s.bank = &bank;
  s.combine = CombineLinesFor(CurrentVectorLevel());
  s.dequantize = DequantizeRowFor(CurrentVectorLevel());
  s.dequantizeNarrow = DequantizeNarrowRowFor(CurrentVectorLevel());
  if (input.table != nullptr) s.binCentre = input.table->binCentre;
  BuildNodes(input, geometry, &s);
  const size_t mapBytes = PlanMaps(geometry, bank, &s);
  int capacity[kWsqRegionCount][2];
  const size_t ringBytes = PlanRings(bank, s, false, capacity);
  uint8_t* own = nullptr;
  if (work == nullptr) {
    own = static_cast<uint8_t*>(Allocate(mapBytes + ringBytes));
    if (own == nullptr) return false;
    work = own;
  }
  Carver carver{static_cast<uint8_t*>(work)};
  CarveMaps(geometry, bank, &s, &carver);
  CarveRings(capacity, &s, &carver);
  const Node& root = s.nodes[0];
  for (int y = 0; y < root.height && !s.evicted; ++y) {
    MakeRegionRow(&s, root, y, s.topRow);
    output(context, y, s.topRow);
  }
  if (s.evicted) {
    // The bound fell short for this filter bank: every row again, with rings of the exact need.
    const size_t exactBytes = PlanRings(bank, s, true, capacity);
    uint8_t* rings = static_cast<uint8_t*>(Allocate(exactBytes));
    if (rings == nullptr) {
      Release(own);
      return false;
    }
    for (Node& node : s.nodes) node.produced = 0;
    s.evicted = false;
    Carver ringCarver{rings};
    CarveRings(capacity, &s, &ringCarver);
    for (int y = 0; y < root.height; ++y) {
      MakeRegionRow(&s, root, y, s.topRow);
      output(context, y, s.topRow);
    }
    Release(rings);
  }
  Release(own);
  return true;
}

}  // namespace kiv
