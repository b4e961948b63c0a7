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
#include "support/scratch_alignment.h"

namespace kiv {
namespace {

constexpr uint8_t kNoCell = 255;
constexpr int kNoMatch = 100000;
constexpr int kVariationThreshold = 5;

int Abs(int v) { return v < 0 ? -v : v; }

// sum / n for 1 <= n <= 8 and 0 <= sum <= 8 x 60 (a sum of folded differences) as
// (sum x kReciprocals[n]) >> 16, exact over that range (checked below).
constexpr uint32_t kReciprocals[9] = {0, 65536, 32768, 21846, 16384, 13108, 10923, 9363, 8192};

constexpr bool ReciprocalsExact() {
  for (uint32_t n = 1; n <= 8; ++n)
    for (uint32_t sum = 0; sum <= 8 * 60; ++sum)
      if (((sum * kReciprocals[n]) >> 16) != sum / n) return false;
  return true;
}
static_assert(ReciprocalsExact(), "the reciprocals must divide every variation sum exactly");

// The mean folded difference of centre c (a code) to the codes among the 8 neighbours.
inline int MeanVariation(int c, const int* around) {
  int sum = 0, n = 0;
  for (int i = 0; i < 8; ++i) {
    const int v = around[i];
    const bool valid = v < kDirectionSteps;
    sum += valid ? FoldedDirectionDifference(c, v) : 0;
    n += valid;
  }
  return int((uint32_t(sum) * kReciprocals[n]) >> 16);
}

// Circular distance on the 240-step circle.
int Circular(int a, int b) {
  const int d = Abs(a - b);
  return d > kDirectionSteps ? kDoubledDirectionSteps - d : d;
}

// Variation sum of half-scale cell (u, r) of the fine direction plane over its 5 x 5 window.
int VariationSum(const uint8_t* fine, int w2, int h2, int u, int r) {
  const int centre = fine[size_t(r) * w2 + u];
  if (centre == kNoCell) return 0;
  int sum = 0;
  for (int y = r - 2; y <= r + 2; ++y) {
    if (y < 0 || y >= h2) continue;
    for (int x = u - 2; x <= u + 2; ++x) {
      if (x < 0 || x >= w2) continue;
      const int v = fine[size_t(y) * w2 + x];
      if (v == kNoCell) continue;
      const int d = Abs(centre - v);
      sum += d <= 60 ? d : kDirectionSteps - d;  // negative beyond 120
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
    if (byVariation && list->variation[i] > list->variation[best]) best = i;
  }
  return best;
}

// PoincareIndex of a ring of codes all below 120. The lifted step from one code to the next is
// then their difference folded into (-60, 60), which needs no lifted previous code; a difference
// of 60 either way is the tie of two neighbours 90 degrees apart (index 0).
inline int ValidRingIndex(int n, const uint8_t* ring) {
  int sum = 0, ties = 0;
  int prev = ring[n - 1];
  for (int i = 0; i < n; ++i) {
    const int k = ring[i];
    int d = k - prev;
    d += d > 60 ? -kDirectionSteps : d < -60 ? kDirectionSteps : 0;
    ties |= (d == 60) | (d == -60);
    sum += d;
    prev = k;
  }
  return ties != 0 ? 0 : sum / kDirectionSteps;
}

// Index of block x of the middle one of five rows (rows[0 .. 4]: rows y - 2 .. y + 2) whose 5 x 5
// neighbourhood without the corners holds codes only: the 12-ring's index, or the 8-ring's when
// that is 0.
inline int BlockIndex(const uint8_t* const* rows, int x) {
  const uint8_t* r0 = rows[0] + x;
  const uint8_t* r1 = rows[1] + x;
  const uint8_t* r2 = rows[2] + x;
  const uint8_t* r3 = rows[3] + x;
  const uint8_t* r4 = rows[4] + x;
  const uint8_t ring12[12] = {r0[-1], r0[0], r0[1], r1[2], r2[2],  r3[2],
                              r4[1],  r4[0], r4[-1], r3[-2], r2[-2], r1[-2]};
  const int index = ValidRingIndex(12, ring12);
  if (index != 0) return index;
  const uint8_t ring8[8] = {r1[-1], r1[0], r1[1], r2[1], r3[1], r3[0], r3[-1], r2[-1]};
  return ValidRingIndex(8, ring8);
}

}  // namespace

const SingularTemplate kUpperSingularTemplate = {4,
                                                 -4,
                                                 {{25, 30, 47, 60, 60, 73, 90, 95},
                                                  {12, 30, 42, 60, 60, 78, 90, 108},
                                                  {12, 17, 30, 30, 90, 90, 103, 108},
                                                  {0, 0, 30, 30, 90, 90, 0, 0}}};
const SingularTemplate kLowerSingularTemplate = {4,
                                                 0,
                                                 {{0, 0, 90, 90, 30, 30, 0, 0},
                                                  {108, 103, 90, 90, 30, 30, 17, 12},
                                                  {108, 90, 78, 60, 60, 42, 30, 12},
                                                  {95, 90, 73, 60, 60, 47, 30, 25}}};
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
  for (int y = 1; y <= bh - 2; ++y) {
    const uint8_t* up = in.data + size_t(y - 1) * bw;
    const uint8_t* row = up + bw;
    const uint8_t* down = row + bw;
    for (int x = 1; x <= bw - 2; ++x) {
      const int c = row[x];
      const int around[8] = {up[x - 1],  up[x],       up[x + 1], row[x - 1],
                             row[x + 1], down[x - 1], down[x],   down[x + 1]};
      out.data[size_t(y) * bw + x] = uint8_t(c < kDirectionSteps ? MeanVariation(c, around) : 0);
    }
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
  for (int y = 1; y <= bh - 2; ++y) {
    // Blocks two away from the border have the neighbourhood of a Poincare index.
    const bool ringRow = y >= 2 && y <= bh - 3;
    const uint8_t* rows[5];
    for (int r = 0; r < 5; ++r) rows[r] = blockFine.data + size_t(ringRow ? y - 2 + r : y) * bw;
    // Bit i of middle (whole): the three middle rows (all five rows) hold codes in column
    // x + 2 - i; column bw counts as not.
    uint32_t middle = 0, whole = 0;
    auto pushColumn = [&](int c) {
      uint32_t m = 0, w = 0;
      if (c < bw) {
        m = (rows[1][c] < kDirectionSteps) & (rows[2][c] < kDirectionSteps) &
            (rows[3][c] < kDirectionSteps);
        w = m & (rows[0][c] < kDirectionSteps) & (rows[4][c] < kDirectionSteps);
      }
      middle = (middle << 1) | m;
      whole = (whole << 1) | w;
    };
    if (ringRow)
      for (int c = 0; c < 3; ++c) pushColumn(c);
    for (int x = 1; x <= bw - 2; ++x) {
      if (ringRow) pushColumn(x + 2);
      const size_t b = size_t(y) * bw + x;
      const int fv = fineVariation.data[b], cv = coarseVariation.data[b];
      const uint8_t sum = uint8_t(fv + cv);
      variation.data[b] = sum;
      const bool high = fv > kVariationThreshold && cv > kVariationThreshold;
      // Poincare indices: the 5 x 5 neighbourhood without its corners must hold codes only.
      const bool ring = ringRow && x >= 2 && x <= bw - 3 && (middle & 0x11u) == 0x11u &&
                        (whole & 0x0Eu) == 0x0Eu;
      const int index = ring ? BlockIndex(rows, x) : 0;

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
