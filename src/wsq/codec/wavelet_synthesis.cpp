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
// it.
#include "wsq/codec/wavelet_synthesis.h"

#include <climits>
#include <initializer_list>

#include "support/allocation.h"
#include "wsq/codec/combine_lines.h"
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
  // A subband of the index sequence: its first index, bin width and half zero width.
  const int32_t* indices = nullptr;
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
  // Ring of the latest rows: rows 0 .. produced - 1 made, the last capacity of them kept.
  double* ring = nullptr;
  int capacity = 0;
  int produced = 0;
};

struct Synthesis {
  const WsqFilterBank* bank = nullptr;
  double binCentre = 0.0;
  Node nodes[kNodeCount];
  double* zeroRow = nullptr;  // the widest row of zeros
  double* columnRow = nullptr;  // a region's row after its column pass
  double* topRow = nullptr;     // the top region's row, handed to the output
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

const double* Row(Synthesis* s, int id, int y);

// Row y of a subband or of a rectangle of the plane.
void MakeLeafRow(const Synthesis& s, const Node& node, int y, double* out) {
  if (node.plane != nullptr) {
    const double* src = node.plane + size_t(y) * size_t(s.nodes[0].width);
    for (int i = 0; i < node.width; ++i) out[i] = src[i];
    return;
  }
  // a' = (p - C) Q + Z/2 for p > 0, (p + C) Q - Z/2 for p < 0, 0 for p = 0.
  const int32_t* src = node.indices + size_t(y) * size_t(node.width);
  const double c = s.binCentre;
  const double q = node.binWidth;
  const double half = node.halfZero;
  for (int i = 0; i < node.width; ++i) {
    const int32_t p = src[i];
    if (p > 0) {
      out[i] = (double(p) - c) * q + half;
    } else if (p < 0) {
      out[i] = (double(p) + c) * q - half;
    } else {
      out[i] = 0.0;
    }
  }
}

// Row m of a region: its column pass over the quadrants' rows into columnRow, then its row
// pass into out.
void MakeRegionRow(Synthesis* s, const Node& node, int m, double* out) {
  const WsqFilterBank& bank = *s->bank;
  int rows[kMaxCombinedLines];
  double coefficients[kMaxCombinedLines];
  const double* left[kMaxCombinedLines];
  const double* right[kMaxCombinedLines];
  const int terms = ColumnTerms(node, bank, m, rows, coefficients);
  for (int t = 0; t < terms; ++t) {
    const bool upper = rows[t] < node.firstHeight;
    const int y = upper ? rows[t] : rows[t] - node.firstHeight;
    left[t] = Row(s, node.child[upper ? 0 : 2], y);
    right[t] = Row(s, node.child[upper ? 1 : 3], y);
  }
  double* column = s->columnRow;
  CombineLines(column, left, coefficients, terms, node.firstWidth);
  CombineLines(column + node.firstWidth, right, coefficients, terms,
               node.width - node.firstWidth);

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
    CombineLines(result[p], views, weights, count, outCount[p]);
  }
  for (int n = 0; n < highCount; ++n) {
    out[2 * n] = evenOut[n];
    out[2 * n + 1] = oddOut[n];
  }
  if (lowCount > highCount) out[2 * highCount] = evenOut[highCount];
}

// Row y of node id, made (with every row before it not yet made) when it is not in the ring.
const double* Row(Synthesis* s, int id, int y) {
  Node& node = s->nodes[id];
  if (node.zero) return s->zeroRow;
  while (node.produced <= y) {
    double* slot = node.ring + size_t(node.produced % node.capacity) * size_t(node.width);
    if (node.region) {
      MakeRegionRow(s, node, node.produced, slot);
    } else {
      MakeLeafRow(*s, node, node.produced, slot);
    }
    ++node.produced;
  }
  return node.ring + size_t(y % node.capacity) * size_t(node.width);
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
      node.indices = input.indices + sequence;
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

// Sizes the maps and rings, takes one block for them and the shared lines, and fills the maps.
uint8_t* ReserveMemory(const WsqGeometry& geometry, const WsqFilterBank& bank, Synthesis* s) {
  for (int r = 0; r < kWsqRegionCount; ++r) {
    Node& node = s->nodes[r];
    SynthesisRange(bank.synthesisLow, node.height, &node.columnLow);
    SynthesisRange(bank.synthesisHigh, node.height, &node.columnHigh);
    SynthesisRange(bank.synthesisLow, node.width, &node.rowLow);
    SynthesisRange(bank.synthesisHigh, node.width, &node.rowHigh);
  }
  size_t bytes = 0;
  for (int r = 0; r < kWsqRegionCount; ++r) {
    const Node& node = s->nodes[r];
    for (const WsqLineMap* map :
         {&node.columnLow, &node.columnHigh, &node.rowLow, &node.rowHigh}) {
      bytes += Carved<int32_t>(size_t(map->count)) + Carved<double>(size_t(map->count));
    }
  }
  const int longest = geometry.width > geometry.height ? geometry.width : geometry.height;
  const size_t line = size_t(WaveletLineCapacity(longest));
  bytes += 3 * Carved<double>(size_t(geometry.width)) + 4 * Carved<double>(line);
  uint8_t* block = static_cast<uint8_t*>(Allocate(bytes));
  if (block == nullptr) return nullptr;
  Carver carver{block};
  for (int r = 0; r < kWsqRegionCount; ++r) {
    Node& node = s->nodes[r];
    WsqLineMap* maps[4] = {&node.columnLow, &node.columnHigh, &node.rowLow, &node.rowHigh};
    for (int i = 0; i < 4; ++i) {
      maps[i]->index = carver.Take<int32_t>(size_t(maps[i]->count));
      maps[i]->sign = carver.Take<double>(size_t(maps[i]->count));
      ExtendSubband(i < 2 ? node.height : node.width, bank.oddLength, i % 2 == 1, maps[i]);
    }
  }
  s->zeroRow = carver.Take<double>(size_t(geometry.width));
  for (int i = 0; i < geometry.width; ++i) s->zeroRow[i] = 0.0;
  s->columnRow = carver.Take<double>(size_t(geometry.width));
  s->topRow = carver.Take<double>(size_t(geometry.width));
  s->lineA = carver.Take<double>(line);
  s->lineB = carver.Take<double>(line);
  s->lineC = carver.Take<double>(line);
  s->lineD = carver.Take<double>(line);
  return block;
}

// The rings: sized from the parents' needs, one block for all.
uint8_t* ReserveRings(const WsqFilterBank& bank, Synthesis* s) {
  for (int r = 0; r < kWsqRegionCount; ++r) {
    const Node& node = s->nodes[r];
    if (node.zero) continue;
    int capacity[2];
    QuadrantCapacities(node, bank, capacity);
    for (int q = 0; q < 4; ++q) s->nodes[node.child[q]].capacity = capacity[q / 2];
  }
  size_t bytes = 0;
  for (int id = 1; id < kNodeCount; ++id) {
    const Node& node = s->nodes[id];
    if (!node.zero) bytes += Carved<double>(size_t(node.capacity) * size_t(node.width));
  }
  uint8_t* block = static_cast<uint8_t*>(Allocate(bytes));
  if (block == nullptr) return nullptr;
  Carver carver{block};
  for (int id = 1; id < kNodeCount; ++id) {
    Node& node = s->nodes[id];
    if (!node.zero) node.ring = carver.Take<double>(size_t(node.capacity) * size_t(node.width));
  }
  return block;
}

}  // namespace

bool SynthesizeRows(const WsqSynthesisInput& input, const WsqGeometry& geometry,
                    const WsqFilterBank& bank,
                    void (*output)(void* context, int y, const double* row), void* context) {
  Synthesis s;
  s.bank = &bank;
  if (input.table != nullptr) s.binCentre = input.table->binCentre;
  BuildNodes(input, geometry, &s);
  uint8_t* memory = ReserveMemory(geometry, bank, &s);
  if (memory == nullptr) return false;
  uint8_t* rings = ReserveRings(bank, &s);
  if (rings == nullptr) {
    Release(memory);
    return false;
  }
  const Node& root = s.nodes[0];
  for (int y = 0; y < root.height; ++y) {
    MakeRegionRow(&s, root, y, s.topRow);
    output(context, y, s.topRow);
  }
  Release(rings);
  Release(memory);
  return true;
}

}  // namespace kiv
