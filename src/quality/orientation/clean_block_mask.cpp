// Region labelling, size threshold and hole filling of the block foreground plane.
#include "quality/orientation/clean_block_mask.h"

#include <algorithm>

namespace kiv {
namespace {

// One relabelling pass: a labelled cell adopts the label of the first of its two neighbours
// (dx1, dy1), (dx2, dy2) that exists, is labelled and carries a different label.
void Relabel(uint8_t* plane, int bw, int bh, int* count, bool bottomUp, bool rightToLeft, int dx1,
             int dy1, int dx2, int dy2) {
  for (int i = 0; i < bh; ++i) {
    const int y = bottomUp ? bh - 1 - i : i;
    for (int j = 0; j < bw; ++j) {
      const int x = rightToLeft ? bw - 1 - j : j;
      uint8_t* cell = plane + static_cast<size_t>(y) * bw + x;
      const int a = *cell;
      if (a == 0) continue;
      int adopted = -1;
      const int x1 = x + dx1, y1 = y + dy1, x2 = x + dx2, y2 = y + dy2;
      if (x1 >= 0 && x1 < bw && y1 >= 0 && y1 < bh) {
        const int b = plane[static_cast<size_t>(y1) * bw + x1];
        if (b != 0 && b != a) adopted = b;
      }
      if (adopted < 0 && x2 >= 0 && x2 < bw && y2 >= 0 && y2 < bh) {
        const int b = plane[static_cast<size_t>(y2) * bw + x2];
        if (b != 0 && b != a) adopted = b;
      }
      if (adopted >= 0) {
        ++count[adopted];
        --count[a];
        *cell = static_cast<uint8_t>(adopted);
      }
    }
  }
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
      ++count[label];
    }
  }
  Relabel(foreground.data, bw, bh, count, false, true, 1, 0, 0, -1);  // right, then up
  Relabel(foreground.data, bw, bh, count, true, false, -1, 0, 0, 1);  // left, then down
  Relabel(foreground.data, bw, bh, count, true, true, 1, 0, 0, 1);    // right, then down

  const int keep = 2 * std::max(bw, bh);
  const size_t n = static_cast<size_t>(bw) * bh;
  for (size_t i = 0; i < n; ++i) {
    foreground.data[i] = foreground.data[i] != 0 && count[foreground.data[i]] >= keep ? 255 : 0;
  }

  FillHoles(foreground);
}

}  // namespace kiv
