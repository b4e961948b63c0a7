// Directional grey-level differences per half-scale cell.
#include "quality/core/measure_directional_differences.h"

#include <cstring>

namespace kiv {

void MeasureDirectionalDifferences(const uint8_t* work, int width, uint8_t* differences, int w2,
                                   int h2, const uint8_t* halfClass) {
  if (w2 <= 0 || h2 <= 0) return;
  std::memset(differences, 0, 4 * static_cast<size_t>(w2) * h2);
  const ptrdiff_t w = width;
  for (int hy = 1; hy < h2; ++hy) {
    const uint8_t* centre = work + 2 * hy * w;
    const uint8_t* up = centre - w;
    const uint8_t* down = centre + w;
    const uint8_t* cls = halfClass + static_cast<size_t>(hy) * w2;
    uint8_t* rec = differences + 4 * static_cast<size_t>(hy) * w2;
    for (int hx = 1; hx < w2; ++hx) {
      if (cls[hx] & 0x80) continue;
      const int x = 2 * hx;
      const int p = centre[x];
      auto pd = [p](int a, int b) {
        const int da = p > a ? p - a : a - p;
        const int db = p > b ? p - b : b - p;
        return static_cast<uint8_t>((da + db) >> 1);
      };
      uint8_t* r = rec + 4 * hx;
      r[0] = pd(centre[x - 1], centre[x + 1]);
      r[1] = pd(up[x - 1], down[x + 1]);
      r[2] = pd(up[x], down[x]);
      r[3] = pd(up[x + 1], down[x - 1]);
    }
  }
}

}  // namespace kiv
