// Ridge thinning. Reads and writes the work image in place: two-level ridge image in, 0/1
// skeleton out.
//
// Pass k marks the pixels it removes as 200 - k and the pixels the west- and north-side tests
// keep as k. While pass k runs, "foreground" means a value below k and "background" a value above
// 200 - k, so both kinds of marked pixel are neither until the next pass, and one raster sweep in
// place behaves as if it read the plane as it stood before the pass. The marking stays
// unambiguous up to pass 99; thinning stops after that pass even if it still removes pixels
// (a ridge region would have to be about 200 pixels across to need more).
#include "quality/minutiae/thin_ridges.h"

namespace kiv {
namespace {

constexpr int kLastPass = 99;

}  // namespace

int ThinRidges(int width, int height, uint8_t* image) {
  const int x0 = 8, y0 = 8, x1 = width - 8, y1 = height - 8;
  if (x1 > x0 && y1 > y0) {
    const int w = width;
    for (int k = 1; k <= kLastPass; ++k) {
      long removed = 0;
      const int fg = k;         // foreground: value < fg
      const int bg = 200 - k;   // background: value > bg
      const uint8_t removedMark = static_cast<uint8_t>(200 - k);
      const uint8_t keptMark = static_cast<uint8_t>(k);
      auto F = [fg](const uint8_t* p) { return *p < fg; };
      auto B = [bg](const uint8_t* p) { return *p > bg; };

      // Horizontal sweep: west-side and east-side tests.
      for (int y = y0; y < y1; ++y) {
        uint8_t* row = image + static_cast<long>(y) * w;
        for (int x = x0; x < x1; ++x) {
          uint8_t* p = row + x;
          if (*p >= fg) continue;
          const uint8_t* n = p - w;
          const uint8_t* s = p + w;
          if (B(p - 1)) {
            if (F(p + 1) && (F(n + 1) || F(n) || F(s) || F(s + 1)) && (F(n) || B(n - 1)) && (F(s) || B(s - 1))) {
              *p = removedMark;
              ++removed;
            } else {
              *p = keptMark;
            }
          } else if (B(p + 1)) {
            if (F(p - 1) && (F(s - 1) || F(s) || F(n) || F(n - 1)) && (F(s) || B(s + 1)) && (F(n) || B(n + 1))) {
              *p = removedMark;
              ++removed;
            }
          }
        }
      }
      // Vertical sweep: north-side and south-side tests.
      for (int y = y0; y < y1; ++y) {
        uint8_t* row = image + static_cast<long>(y) * w;
        for (int x = x0; x < x1; ++x) {
          uint8_t* p = row + x;
          if (*p >= fg) continue;
          const uint8_t* n = p - w;
          const uint8_t* s = p + w;
          if (B(n)) {
            if (F(s) && (F(s + 1) || F(p + 1) || F(p - 1) || F(s - 1)) && (F(p + 1) || B(n + 1)) && (F(p - 1) || B(n - 1))) {
              *p = removedMark;
              ++removed;
            } else {
              *p = keptMark;
            }
          } else if (B(s)) {
            if (F(n) && (F(n - 1) || F(p - 1) || F(p + 1) || F(n + 1)) && (F(p - 1) || B(s - 1)) && (F(p + 1) || B(s + 1))) {
              *p = removedMark;
              ++removed;
            }
          }
        }
      }
      if (removed == 0) break;
    }
  }

  const long total = static_cast<long>(width) * height;
  for (long i = 0; i < total; ++i) image[i] = image[i] < 100 ? 1 : 0;

  RemoveSkeletonCorners(width, height, x0, y0, x1, y1, image);
  return 0;
}

void RemoveSkeletonCorners(int width, int height, int x0, int y0, int x1, int y1, uint8_t* image) {
  if (x0 < 1) x0 = 1;
  if (y0 < 1) y0 = 1;
  if (x1 > width - 1) x1 = width - 1;
  if (y1 > height - 1) y1 = height - 1;
  const int w = width;
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = image + static_cast<long>(y) * w;
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = row + x;
      if (*p == 0) continue;
      const uint8_t* n = p - w;
      const uint8_t* s = p + w;
      const bool bN = n[0] & 1, bNE = n[1] & 1, bNW = n[-1] & 1;
      const bool bS = s[0] & 1, bSE = s[1] & 1, bSW = s[-1] & 1;
      const bool bE = p[1] & 1, bW = p[-1] & 1;
      if ((bW && bN && !bSE) || (bW && bS && !bNE) || (bE && bS && !bNW) || (bE && bN && !bSW) ||
          (bE && bN && bW) || (bE && bN && bS) || (bE && bW && bS) || (bN && bW && bS)) {
        *p = 0;
      }
    }
  }
}

}  // namespace kiv
