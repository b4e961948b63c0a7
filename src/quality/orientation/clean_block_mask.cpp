// Region labelling, size threshold and hole filling of the block foreground plane.
#include "quality/orientation/clean_block_mask.h"

#include <algorithm>

namespace kiv {
namespace {

// One relabelling pass, rows bottom-up or top-down, each row right to left or left to right: a
// labelled cell adopts the label of the first of two neighbours that exists, is labelled and
// carries a different label: the cell visited just before it in its row, then the one in the row
// visited before (both as this pass left them). The previous cell's label is kept in a local, and
// the changes of the counts are gathered over runs of cells that change alike (the counts are
// read only after the passes).
void Relabel(uint8_t* plane, int bw, int bh, int* count, bool bottomUp, bool rightToLeft) {
  int runTo = 0, runFrom = 0, run = 0;
  for (int i = 0; i < bh; ++i) {
    const int y = bottomUp ? bh - 1 - i : i;
    uint8_t* row = plane + static_cast<size_t>(y) * bw;
    const uint8_t* before = i == 0 ? nullptr : bottomUp ? row + bw : row - bw;
    int previous = 0;  // no cell before the first one
    for (int j = 0; j < bw; ++j) {
      const int x = rightToLeft ? bw - 1 - j : j;
      const int a = row[x];
      if (a == 0) {
        previous = 0;
        continue;
      }
      const int b = before == nullptr ? 0 : before[x];
      const int adopted = previous != 0 && previous != a ? previous : b != 0 && b != a ? b : 0;
      if (adopted == 0) {
        previous = a;
        continue;
      }
      row[x] = static_cast<uint8_t>(adopted);
      previous = adopted;
      if (adopted != runTo || a != runFrom) {
        count[runTo] += run;
        count[runFrom] -= run;
        runTo = adopted;
        runFrom = a;
        run = 0;
      }
      ++run;
    }
  }
  count[runTo] += run;
  count[runFrom] -= run;
}

// Holes: a background cell with more than 16 foreground cells in its 5 x 5 neighbourhood
// (cells filled earlier in this pass included) is filled. Cells are 0 or 255 here. The rows go by
// chunks of columns, each with the foreground counts of its columns over the five rows of the
// window (and two columns more on each side); a fill counts in its column's count at once, and
// later chunks and rows count it from the plane.
void FillHoles(PlaneView foreground) {
  const int bw = foreground.width, bh = foreground.height;
  constexpr int kChunk = 256;
  for (int y = 2; y <= bh - 3; ++y) {
    uint8_t* row = foreground.data + static_cast<size_t>(y) * bw;
    for (int begin = 2; begin <= bw - 3; begin += kChunk) {
      const int end = std::min(begin + kChunk, bw - 2);  // cells begin .. end - 1
      // counts[i]: foreground cells of column begin - 2 + i in rows y - 2 .. y + 2.
      uint8_t counts[kChunk + 4];
      const int columns = end - begin + 4;
      const uint8_t* top = row - 2 * static_cast<ptrdiff_t>(bw) + begin - 2;
      for (int i = 0; i < columns; ++i) counts[i] = 0;
      for (int dy = 0; dy < 5; ++dy) {
        const uint8_t* r = top + dy * static_cast<ptrdiff_t>(bw);
        for (int i = 0; i < columns; ++i) counts[i] = static_cast<uint8_t>(counts[i] + (r[i] >> 7));
      }
      for (int x = begin; x < end; ++x) {
        if (row[x] != 0) continue;
        const uint8_t* c = counts + (x - begin);
        if (c[0] + c[1] + c[2] + c[3] + c[4] > 16) {
          row[x] = 255;
          ++counts[x - begin + 2];
        }
      }
    }
  }
}

}  // namespace

void CleanBlockMask(PlaneView foreground) {
  const int bw = foreground.width, bh = foreground.height;
  if (bw <= 0 || bh <= 0) return;
  int count[256] = {};  // cells per label
  int next = 0;         // last label created; labels saturate at 255
  // Cells of one label in a row are counted in a local and added when the label changes, so that
  // the counts do not go through memory cell by cell.
  int runLabel = 0, run = 0;  // label 0: no run yet
  for (int y = 0; y < bh; ++y) {
    uint8_t* row = foreground.data + static_cast<size_t>(y) * bw;
    const uint8_t* above = y > 0 ? row - bw : nullptr;
    for (int x = 0; x < bw; ++x) {
      if (row[x] != 255) continue;
      int label;
      if (above != nullptr && above[x] != 0) {
        label = above[x];
      } else if (x > 0 && row[x - 1] != 0) {
        label = row[x - 1];
      } else {
        if (next < 255) ++next;
        label = next;
      }
      row[x] = static_cast<uint8_t>(label);
      if (label != runLabel) {
        count[runLabel] += run;
        runLabel = label;
        run = 0;
      }
      ++run;
    }
  }
  count[runLabel] += run;
  Relabel(foreground.data, bw, bh, count, false, true);  // from the right, then from above
  Relabel(foreground.data, bw, bh, count, true, false);  // from the left, then from below
  Relabel(foreground.data, bw, bh, count, true, true);   // from the right, then from below

  const int keep = 2 * std::max(bw, bh);
  const size_t n = static_cast<size_t>(bw) * bh;
  for (size_t i = 0; i < n; ++i) {
    foreground.data[i] = foreground.data[i] != 0 && count[foreground.data[i]] >= keep ? 255 : 0;
  }

  FillHoles(foreground);
}

}  // namespace kiv
