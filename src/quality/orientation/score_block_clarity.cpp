// Block clarity scores; weak foreground candidates are cleared.
#include "quality/orientation/score_block_clarity.h"

#include <cstring>

namespace kiv {

void ScoreBlockClarity(ConstPlaneView meanStrength, int blockSize, PlaneView clarity,
                       PlaneView foreground) {
  const int w2 = meanStrength.width, h2 = meanStrength.height;
  const int bw = clarity.width, bh = clarity.height;
  const int s = blockSize;
  if (bw <= 0 || bh <= 0) return;
  std::memset(clarity.data, 0, static_cast<size_t>(bw) * bh);
  const int h = s / 2;
  if (h <= 0) return;
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      // A block's cells always lie inside the half plane for the estimator's sizes; cells
      // outside it (only for other block sizes) add nothing.
      int sum = 0;
      for (int cy = by * h; cy < by * h + h && cy < h2; ++cy) {
        const uint8_t* row = meanStrength.data + static_cast<size_t>(cy) * w2;
        for (int cx = bx * h; cx < bx * h + h && cx < w2; ++cx) sum += row[cx];
      }
      const int strength = sum / (h * h);
      int f = ((255 - strength) * 100) / 220;
      if (f > 100) f = 100;
      const size_t i = static_cast<size_t>(by) * bw + bx;
      clarity.data[i] = static_cast<uint8_t>(static_cast<int>(f * 2.55));
      if (foreground.data[i] == 255 && f <= 10) foreground.data[i] = 0;
    }
  }
}

}  // namespace kiv
