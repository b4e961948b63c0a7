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

#include "quality/minutiae/byte_scan.h"

namespace kiv {
namespace {

constexpr int kLastPass = 99;

}  // namespace

int ThinRidges(int width, int height, uint8_t* image) {
  const int x0 = 8, y0 = 8, x1 = width - 8, y1 = height - 8;
  if (x1 > x0 && y1 > y0) {
    const long w = width;
    for (int k = 1; k <= kLastPass; ++k) {
      long removed = 0;
      const int fg = k;         // foreground: value < fg
      const int bg = 200 - k;   // background: value > bg
      const uint8_t removedMark = static_cast<uint8_t>(200 - k);
      const uint8_t keptMark = static_cast<uint8_t>(k);

      auto F = [fg](uint8_t v) { return v < fg; };
      auto B = [bg](uint8_t v) { return v > bg; };

      // Horizontal sweep: west-side and east-side tests. Pixels with neither side in the
      // background (the inside of a ridge) are passed over after two reads.
      for (int y = y0; y < y1; ++y) {
        uint8_t* row = image + y * w;
        ForEachInRow<ByteTest::kBelow>(row, x0, x1, static_cast<unsigned>(fg), [&](int x) {
          uint8_t* p = row + x;
          const uint8_t* n = p - w;
          const uint8_t* s = p + w;
          if (B(p[-1])) {
            const bool remove = F(p[1]) && (F(n[1]) || F(n[0]) || F(s[0]) || F(s[1])) && (F(n[0]) || B(n[-1])) &&
                                (F(s[0]) || B(s[-1]));
            *p = remove ? removedMark : keptMark;
            removed += remove;
          } else if (B(p[1])) {
            const bool remove = F(p[-1]) && (F(s[-1]) || F(s[0]) || F(n[0]) || F(n[-1])) && (F(s[0]) || B(s[1])) &&
                                (F(n[0]) || B(n[1]));
            if (remove) {
              *p = removedMark;
              ++removed;
            }
          }
        });
      }
      // Vertical sweep: north-side and south-side tests.
      for (int y = y0; y < y1; ++y) {
        uint8_t* row = image + y * w;
        ForEachInRow<ByteTest::kBelow>(row, x0, x1, static_cast<unsigned>(fg), [&](int x) {
          uint8_t* p = row + x;
          const uint8_t* n = p - w;
          const uint8_t* s = p + w;
          if (B(n[0])) {
            const bool remove = F(s[0]) && (F(s[1]) || F(p[1]) || F(p[-1]) || F(s[-1])) && (F(p[1]) || B(n[1])) &&
                                (F(p[-1]) || B(n[-1]));
            *p = remove ? removedMark : keptMark;
            removed += remove;
          } else if (B(s[0])) {
            const bool remove = F(n[0]) && (F(n[-1]) || F(p[-1]) || F(p[1]) || F(n[1])) && (F(p[-1]) || B(s[-1])) &&
                                (F(p[1]) || B(s[1]));
            if (remove) {
              *p = removedMark;
              ++removed;
            }
          }
        });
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
    ForEachInRow<ByteTest::kAtLeast>(row, x0, x1, 1, [&](int x) {
      uint8_t* p = row + x;
      const uint8_t* n = p - w;
      const uint8_t* s = p + w;
      const bool bN = n[0] & 1, bNE = n[1] & 1, bNW = n[-1] & 1;
      const bool bS = s[0] & 1, bSE = s[1] & 1, bSW = s[-1] & 1;
      const bool bE = p[1] & 1, bW = p[-1] & 1;
      if ((bW && bN && !bSE) || (bW && bS && !bNE) || (bE && bS && !bNW) || (bE && bN && !bSW) ||
          (bE && bN && bW) || (bE && bN && bS) || (bE && bW && bS) || (bN && bW && bS)) {
        *p = 0;
      }
    });
  }
}

}  // namespace kiv
