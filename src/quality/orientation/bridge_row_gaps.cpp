// Row gap bridging of the block foreground plane.
#include "quality/orientation/bridge_row_gaps.h"

#include <algorithm>

namespace kiv {

void BridgeRowGaps(PlaneView foreground) {
  const int bw = foreground.width, bh = foreground.height;
  if (bw <= 0 || bh <= 0) return;
  const int m = (3 * std::min(bw, bh)) / 20;
  for (int y = 0; y < bh; ++y) {
    uint8_t* row = foreground.data + static_cast<size_t>(y) * bw;
    int run = 0;    // length of the foreground run ending at the current cell, minus one
    int ahead = 0;  // the same for the run found by the look-ahead scan
    bool filling = false;
    for (int x = m; x <= bw - m - 1; ++x) {
      if (row[x] == 255) {
        if (filling) {
          run = 0;
          ahead = 0;
          filling = false;
        }
        // The cell left of column 0 counts as background.
        if (x > 0 && row[x - 1] == 255) {
          ++run;
        } else {
          run = 0;
        }
      } else if (row[x] == 0) {
        if (filling) {
          row[x] = 255;
        } else if (run > m) {
          for (int k = x + 2; k < bw && !filling; ++k) {
            if (row[k] == 255) {
              if (row[k - 1] == 255) {
                ++ahead;
              } else {
                ahead = 0;
              }
            }
            if (ahead > m) {
              filling = true;
              row[x] = 255;
            }
          }
          if (!filling) break;  // no long run further right: the rest of the row stays
        }
      }
    }
  }
}

}  // namespace kiv
