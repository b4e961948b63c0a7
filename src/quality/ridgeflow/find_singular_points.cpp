// Singular point search. Per block, the direction variation (mean folded difference to the valid
// neighbours) is measured on the block fine and block coarse direction planes; their sum is the
// direction variation plane. The inner blocks are classified by the Poincare index of the block
// fine direction plane (12-ring first, then 8-ring) and scored against the core and delta
// templates: blocks with a non-zero index become strong candidates, strongly varying blocks with
// index 0 weak ones. The strong list (or, when it is empty, the weak list) is grouped into
// clusters of adjacent candidates of one type, each placed on the half-scale cell of greatest
// variation in the fine direction plane, and the core, inverted core and the two deltas are chosen
// among the clusters. All lists live in the call.
#include "quality/ridgeflow/find_singular_points.h"

#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/foundation/lookup_tables.h"
#include "quality/ridgeflow/find_singular_points_kernels.h"
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

// Marks a half-scale cell of the fine direction plane that has no direction, and also a template
// cell that takes no part in matching.
constexpr uint8_t kNoCell = 255;
// Far above the score limits of 65 and 90 in SelectSingularPoints, so a candidate with no
// comparable cell cannot be chosen on this score. Inside a cluster a better member can still
// replace it.
constexpr int kNoMatch = 100000;
constexpr int kVariationThreshold = 5;

int Abs(int v) { return v < 0 ? -v : v; }

// Circular distance on the 240-step circle.
int Circular(int a, int b) {
  // Distances past half the circle are taken the other way round: 10 and 230 differ by 220, which
  // becomes 20. Both arguments must lie on the circle, which is why PoincareIndex lifts a
  // direction by one half-turn at most.
  const int d = Abs(a - b);
  return d > kDirectionSteps ? kDoubledDirectionSteps - d : d;
}

// Variation sum of half-scale cell (u, r) of the fine direction plane over its 5 x 5 window.
int VariationSum(const uint8_t* fine, int w2, int h2, int u, int r) {
  const int centre = fine[size_t(r) * w2 + u];
  if (centre == kNoCell) return 0;
  const int y0 = r - 2 < 0 ? 0 : r - 2, y1 = r + 2 > h2 - 1 ? h2 - 1 : r + 2;
  const int x0 = u - 2 < 0 ? 0 : u - 2, x1 = u + 2 > w2 - 1 ? w2 - 1 : u + 2;
  int sum = 0;
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* row = fine + size_t(y) * w2;
    for (int x = x0; x <= x1; ++x) {
      const int v = row[x];
      const int d = Abs(centre - v);
      const int folded = d <= 60 ? d : kDirectionSteps - d;  // negative beyond 120
      sum += v == kNoCell ? 0 : folded;
    }
  }
  return sum;
}

// The position of cluster i into *x, *y, when there is one (i >= 0).
void TakePosition(const SingularCandidateList* clusters, int i, int32_t* x, int32_t* y) {
  if (i < 0) return;
  *x = clusters->x[i];
  *y = clusters->y[i];
}

// Index of the best entry among indices[0 .. n - 1]: highest highVariation, then lowest score,
// then (when byVariation) highest variation, then the earliest; -1 when none.
int Best(const SingularCandidateList* list, const int* indices, int n, bool byVariation) {
  // The result is an index into the list, not a position in indices, so callers can read the
  // candidate's fields with it directly.
  int best = -1;
  for (int k = 0; k < n; ++k) {
    const int i = indices[k];
    if (best < 0) {
      best = i;
      continue;
    }
    if (list->highVariation[i] != list->highVariation[best]) {
      if (list->highVariation[i] > list->highVariation[best]) best = i;
      continue;
    }
    if (list->score[i] != list->score[best]) {
      if (list->score[i] < list->score[best]) best = i;
      continue;
    }
    // Only a strictly greater variation replaces the holder, so full ties stay with the entry that
    // was listed first.
    if (byVariation && list->variation[i] > list->variation[best]) best = i;
  }
  return best;
}

void VariationRowPlain(const uint8_t* up, const uint8_t* row, const uint8_t* down, int begin,
                       int end, uint8_t* out) {
  for (int x = begin; x < end; ++x) out[x] = BlockVariation(up, row, down, x);
}

// The neighbourhood test from column flags, kept as bit windows while x moves on.
void RingIndicesPlain(const uint8_t* const* rows, int begin, int end, int8_t* index) {
  // Bit i of middle (whole): the three middle rows (all five rows) hold codes in column x + 2 - i.
  uint32_t middle = 0, whole = 0;
  auto push = [&](int c) {
    const uint32_t m = (rows[1][c] < kDirectionSteps) & (rows[2][c] < kDirectionSteps) &
                       (rows[3][c] < kDirectionSteps);
    const uint32_t w = m & (rows[0][c] < kDirectionSteps) & (rows[4][c] < kDirectionSteps);
    middle = (middle << 1) | m;
    whole = (whole << 1) | w;
  };
  for (int c = begin - 2; c < begin + 2; ++c) push(c);
  for (int x = begin; x < end; ++x) {
    push(x + 2);
    const bool codes = (middle & 0x1Fu) == 0x1Fu && (whole & 0x0Eu) == 0x0Eu;
    index[x - begin] = int8_t(codes ? BlockRingIndex(rows, x) : 0);
  }
}

}  // namespace

const SingularScanKernels SingularScanKernels::kPlain = {VariationRowPlain, RingIndicesPlain};

// The four rows cover block rows y - 4 to y - 1, entirely above the candidate. Columns run from x
// - 4 to x + 3 in all three templates.
const SingularTemplate kUpperSingularTemplate = {4,
                                                 -4,
                                                 {{25, 30, 47, 60, 60, 73, 90, 95},
                                                  {12, 30, 42, 60, 60, 78, 90, 108},
                                                  {12, 17, 30, 30, 90, 90, 103, 108},
                                                  {0, 0, 30, 30, 90, 90, 0, 0}}};
// The upper template turned by 180 degrees: its rows and columns are both reversed while the
// directions keep their values, since a half-turn maps a direction onto itself. A change to one
// table needs the mirrored change in the other. The rows start at the candidate's own row.
const SingularTemplate kLowerSingularTemplate = {4,
                                                 0,
                                                 {{0, 0, 90, 90, 30, 30, 0, 0},
                                                  {108, 103, 90, 90, 30, 30, 17, 12},
                                                  {108, 90, 78, 60, 60, 42, 30, 12},
                                                  {95, 90, 73, 60, 60, 47, 30, 25}}};
// Covers rows y - 4 to y + 3. The 255 cells separate the three arms and are skipped; row y + 1
// consists of them entirely and adds nothing to the score.
const SingularTemplate kDeltaSingularTemplate = {8,
                                                 -4,
                                                 {{40, 40, 40, 255, 255, 80, 80, 80},
                                                  {40, 40, 40, 255, 255, 80, 80, 80},
                                                  {40, 40, 40, 255, 255, 80, 80, 80},
                                                  {40, 40, 255, 255, 255, 255, 80, 80},
                                                  {40, 40, 255, 255, 255, 255, 80, 80},
                                                  {255, 255, 255, 255, 255, 255, 255, 255},
                                                  {255, 60, 60, 60, 60, 60, 60, 255},
                                                  {255, 60, 60, 60, 60, 60, 60, 255}}};

bool AppendCandidate(SingularCandidateList* list, uint8_t type, uint8_t highVariation,
                     uint8_t variation, int x, int y, int score) {
  // A full list is left unchanged, so the earliest candidates are the ones kept.
  if (list->count >= kSingularCandidateCapacity) return false;
  const int i = list->count++;
  list->type[i] = type;
  list->highVariation[i] = highVariation;
  list->variation[i] = variation;
  list->x[i] = x;
  list->y[i] = y;
  list->score[i] = score;
  return true;
}

void MeasureDirectionVariation(ConstPlaneView in, PlaneView out) {
  const int bw = in.width, bh = in.height;
  // Inside the outer ring every block has its 8 neighbours: read them without bounds checks.
  const auto variationRow = KernelsFor<SingularScanKernels>(CurrentVectorLevel()).variationRow;
  for (int y = 1; y <= bh - 2; ++y) {
    const uint8_t* up = in.data + size_t(y - 1) * bw;
    variationRow(up, up + bw, up + 2 * bw, 1, bw - 1, out.data + size_t(y) * bw);
  }
  // The outer ring, with bounds checks.
  for (int y = 0; y < bh; ++y) {
    for (int x = 0; x < bw; ++x) {
      if (y >= 1 && y <= bh - 2 && x >= 1 && x <= bw - 2) {
        x = bw - 2;  // the inner blocks of this row are done
        continue;
      }
      const int c = in.data[size_t(y) * bw + x];
      int sum = 0, n = 0;
      if (c < kDirectionSteps) {
        for (int ny = y - 1; ny <= y + 1; ++ny) {
          if (ny < 0 || ny >= bh) continue;
          for (int nx = x - 1; nx <= x + 1; ++nx) {
            if (nx < 0 || nx >= bw || (nx == x && ny == y)) continue;
            const int v = in.data[size_t(ny) * bw + nx];
            if (v >= kDirectionSteps) continue;
            sum += FoldedDirectionDifference(c, v);
            ++n;
          }
        }
      }
      out.data[size_t(y) * bw + x] = uint8_t(n == 0 ? 0 : sum / n);
    }
  }
}

int PoincareIndex(int n, const uint8_t* ring) {
  if (n <= 0) return 0;
  bool codes = true;
  for (int i = 0; i < n; ++i) codes = codes && ring[i] < kDirectionSteps;
  if (codes) return ValidRingIndex(n, ring);
  // Other bytes: each step from the lifted previous code.
  int prev = ring[n - 1];
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    int k = ring[i];
    const int a = Circular(prev, k);
    const int d = Circular(prev, k + kDirectionSteps);
    if (a == d) return 0;
    if (d < a) k += kDirectionSteps;
    int step = k - prev;
    if (step > kDirectionSteps) step -= kDoubledDirectionSteps;
    if (step < -kDirectionSteps) step += kDoubledDirectionSteps;
    sum += step;
    prev = k;
  }
  return sum / kDirectionSteps;
}

int MatchSingularTemplate(ConstPlaneView blockFine, int bx, int by, const SingularTemplate& tmpl) {
  const int bw = blockFine.width, bh = blockFine.height;
  int total = 0, count = 0;
  for (int r = 0; r < tmpl.rows; ++r) {
    const int y = by + tmpl.rowOffset + r;
    if (y < 0 || y >= bh) continue;
    for (int k = 0; k < 8; ++k) {
      const int t = tmpl.cells[r][k];
      const int x = bx - 4 + k;
      if (t == kNoCell || x < 0 || x >= bw) continue;
      const int v = blockFine.data[size_t(y) * bw + x];
      if ((v & kBackgroundFlag) != 0) continue;
      const int c = kCosine15[Abs(v - t)];
      total += (c < 0 ? -c : c) >> 6;
      ++count;
    }
  }
  return count == 0 ? kNoMatch : total / count;
}

void ScanSingularCandidates(ConstPlaneView blockFine, ConstPlaneView fineVariation,
                            ConstPlaneView coarseVariation, PlaneView variation,
                            SingularCandidateList* strong, SingularCandidateList* weak) {
  const int bw = blockFine.width, bh = blockFine.height;
  strong->count = 0;
  weak->count = 0;
  std::memset(variation.data, 0, size_t(bw) * size_t(bh));
  if (bw < 3 || bh < 3) return;
  const auto ringIndices = KernelsFor<SingularScanKernels>(CurrentVectorLevel()).ringIndices;
  constexpr int kChunk = 256;  // blocks per call of ringIndices
  int8_t indices[kChunk];
  for (int y = 1; y <= bh - 2; ++y) {
    // Blocks two away from the border have the neighbourhood of a Poincare index.
    const bool ringRow = y >= 2 && y <= bh - 3;
    const uint8_t* rows[5] = {};
    if (ringRow)
      for (int r = 0; r < 5; ++r) rows[r] = blockFine.data + size_t(y - 2 + r) * bw;
    for (int x0 = 1; x0 <= bw - 2; x0 += kChunk) {
      const int x1 = x0 + kChunk < bw - 1 ? x0 + kChunk : bw - 1;
      // The blocks x0 .. x1 - 1 with a ring: r0 .. r1 - 1.
      const int r0 = x0 > 2 ? x0 : 2, r1 = x1 < bw - 2 ? x1 : bw - 2;
      const bool rings = ringRow && r0 < r1;
      if (rings) ringIndices(rows, r0, r1, indices);
      for (int x = x0; x < x1; ++x) {
        const size_t b = size_t(y) * bw + x;
        const int fv = fineVariation.data[b], cv = coarseVariation.data[b];
        const uint8_t sum = uint8_t(fv + cv);
        variation.data[b] = sum;
        const bool high = fv > kVariationThreshold && cv > kVariationThreshold;
        const int index = rings && x >= r0 && x < r1 ? indices[x - r0] : 0;

        if (index == 0) {
          // Scored below, and only when there is no strong candidate.
          if (high && weak->count < kSingularCandidateCapacity)
            AppendCandidate(weak, kCandidateCore, 0, sum, x, y, 0);
          continue;
        }
        if (strong->count >= kSingularCandidateCapacity) continue;
        if (index == 1) {
          const int s1 = MatchSingularTemplate(blockFine, x, y, kUpperSingularTemplate);
          const int s2 = MatchSingularTemplate(blockFine, x, y, kLowerSingularTemplate);
          if (s2 < s1)
            AppendCandidate(strong, kCandidateInvertedCore, high, sum, x, y, s2);
          else
            AppendCandidate(strong, kCandidateCore, high, sum, x, y, s1);
        } else {
          AppendCandidate(strong, kCandidateDelta, high, sum, x, y,
                          MatchSingularTemplate(blockFine, x, y, kDeltaSingularTemplate));
        }
      }
    }
  }
  if (strong->count == 0)
    for (int i = 0; i < weak->count; ++i)
      weak->score[i] =
          MatchSingularTemplate(blockFine, weak->x[i], weak->y[i], kUpperSingularTemplate);
}

void ClusterCandidates(ConstPlaneView fine, SingularCandidateList* list,
                       SingularCandidateList* clusters) {
  const int w2 = fine.width, h2 = fine.height;
  clusters->count = 0;
  int members[kSingularCandidateCapacity];
  for (;;) {
    int seed = -1;
    for (int i = 0; i < list->count; ++i)
      if (list->type[i] != kCandidateConsumed) {
        seed = i;
        break;
      }
    if (seed < 0) return;
    const uint8_t type = list->type[seed];
    list->type[seed] = kCandidateConsumed;
    int n = 0;
    members[n++] = seed;
    for (bool added = true; added;) {
      added = false;
      for (int i = 0; i < list->count; ++i) {
        if (list->type[i] == kCandidateConsumed || list->type[i] != type) continue;
        for (int m = 0; m < n; ++m) {
          const int dx = list->x[i] - list->x[members[m]], dy = list->y[i] - list->y[members[m]];
          if (dx * dx + dy * dy < 3) {
            members[n++] = i;
            list->type[i] = kCandidateConsumed;
            added = true;
            break;
          }
        }
      }
    }
    int highVariation = 0, variation = 0, score = list->score[seed];
    for (int m = 0; m < n; ++m) {
      const int i = members[m];
      if (list->highVariation[i] > highVariation) highVariation = list->highVariation[i];
      if (list->variation[i] > variation) variation = list->variation[i];
      if (list->score[i] < score) score = list->score[i];
    }
    // The cell of greatest variation sum over the members' blocks; when no sum exceeds -1, the
    // first cell visited (the seed block's top-left cell).
    int best = -1, bu = 4 * list->x[seed], br = 4 * list->y[seed];
    for (int m = 0; m < n; ++m) {
      const int i = members[m];
      for (int r = 4 * list->y[i]; r <= 4 * list->y[i] + 3; ++r) {
        if (r >= h2) break;
        for (int u = 4 * list->x[i]; u <= 4 * list->x[i] + 3 && u < w2; ++u) {
          const int v = VariationSum(fine.data, w2, h2, u, r);
          if (v > best) {
            best = v;
            bu = u;
            br = r;
          }
        }
      }
    }
    AppendCandidate(clusters, type, uint8_t(highVariation), uint8_t(variation), 2 * bu, 2 * br,
                    score);
  }
}

void SelectSingularPoints(const SingularCandidateList* clusters, SingularPointRecord* record) {
  int cores[10], inverted[10], deltas[10];
  int nc = 0, ni = 0, nd = 0;
  for (int i = 0; i < clusters->count; ++i) {
    const int t = clusters->type[i], s = clusters->score[i];
    if (t == kCandidateCore && s <= 65 && nc < 10) cores[nc++] = i;
    if (t == kCandidateInvertedCore && s <= 65 && ni < 10) inverted[ni++] = i;
    if (t == kCandidateDelta && s <= 90 && nd < 10) deltas[nd++] = i;
  }
  const int core = Best(clusters, cores, nc, true);
  const int inv = Best(clusters, inverted, ni, true);
  TakePosition(clusters, core, &record->coreX, &record->coreY);
  TakePosition(clusters, inv, &record->invertedCoreX, &record->invertedCoreY);
  int top = 0, leftBound = 132, rightBound = 132;
  if (core >= 0 && inv >= 0) {
    const int cy = clusters->y[core], iy = clusters->y[inv], cx = clusters->x[core],
              ix = clusters->x[inv];
    top = cy < iy ? cy : iy;
    leftBound = cx < ix ? cx : ix;
    rightBound = cx < ix ? ix : cx;
  } else if (core >= 0 || inv >= 0) {
    const int one = core >= 0 ? core : inv;
    top = clusters->y[one];
    leftBound = rightBound = clusters->x[one];
  }
  int left[10], right[10];
  int nl = 0, nr = 0;
  for (int k = 0; k < nd; ++k) {
    const int i = deltas[k];
    const int x = clusters->x[i], y = clusters->y[i];
    if ((core >= 0 && y < clusters->y[core]) || y < top) continue;
    if (x <= leftBound)
      left[nl++] = i;
    else if (x >= rightBound)
      right[nr++] = i;
  }
  const int l = Best(clusters, left, nl, false);
  const int r = Best(clusters, right, nr, false);
  TakePosition(clusters, l, &record->leftDeltaX, &record->leftDeltaY);
  TakePosition(clusters, r, &record->rightDeltaX, &record->rightDeltaY);
}

// Two block planes, one per direction plane measured. The AlignUp spacing must match the way
// FindSingularPoints splits the scratch.
size_t FindSingularPointsScratchSize(int width, int height) {
  return 2 * AlignUp(size_t(width / kBlockSize) * size_t(height / kBlockSize));
}

void FindSingularPoints(ConstPlaneView blockFine, ConstPlaneView blockCoarse, ConstPlaneView fine,
                        PlaneView variation, SingularPointRecord* record, uint8_t* scratch) {
  *record = SingularPointRecord();
  const int bw = blockFine.width, bh = blockFine.height;
  const size_t blocks = size_t(bw) * size_t(bh);
  if (blocks == 0) return;
  const PlaneView fineVariation{scratch, bw, bh};
  const PlaneView coarseVariation{scratch + AlignUp(blocks), bw, bh};
  MeasureDirectionVariation(blockFine, fineVariation);
  MeasureDirectionVariation(blockCoarse, coarseVariation);
  SingularCandidateList strong, weak, clusters;
  ScanSingularCandidates(blockFine, fineVariation, coarseVariation, variation, &strong, &weak);
  SingularCandidateList* chosen = strong.count > 0 ? &strong : weak.count > 0 ? &weak : nullptr;
  if (chosen == nullptr) return;
  ClusterCandidates(fine, chosen, &clusters);
  SelectSingularPoints(&clusters, record);
}

}  // namespace kiv
