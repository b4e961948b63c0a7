// Direction repair around singular points. Near every singular point (a 30 x 30-cell window at
// half scale) the block fine directions are copied over the coarse direction plane and over the
// block coarse direction plane. Around each core, blocks 28 to 70 pixels away and at least 90
// degrees from the reference direction expect the tangent of the circle about the core; where
// the fine code is within 30 of that expectation, closer than the coarse code, and at least three
// blocks of the 3 x 3 window have an expectation, the fine code replaces the coarse one (in both
// coarse planes) and the block's direction difference becomes 255.
#include "quality/ridgeflow/repair_singular_directions.h"

#include <cstring>

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference.h"
#include "quality/foundation/estimate_dimensions.h"
#include "quality/foundation/lookup_tables.h"

namespace kiv {
namespace {

constexpr uint8_t kNoExpectation = 255;

bool Present(int x, int y) { return x != 0 && y != 0; }

}  // namespace

int ExpectedCircularCode(int px, int py, int t, int bx, int by) {
  const int dx = kBlockSize * bx + kBlockSize / 2 - px, dy = kBlockSize * by + kBlockSize / 2 - py;
  const int r2 = dx * dx + dy * dy;
  if (r2 < 784 || r2 > 4900) return kNoExpectation;
  const int a = VectorAngle240(dx, dy);
  int d = a > t ? a - t : t - a;
  if (d > kDirectionSteps) d = kDoubledDirectionSteps - d;
  if (d < 60) return kNoExpectation;
  // The tangent of the circle about the point: the radius turned by 90 degrees, as a line code.
  const int expected = (a >= kDirectionSteps ? a - kDirectionSteps : a) + 60;
  return expected >= kDirectionSteps ? expected - kDirectionSteps : expected;
}

namespace {

// Near the point (x, y): half-scale cells of the window whose block lies inside the block
// plane take the block fine code (cells of a partial last block have none and stay unchanged).
void CopyNearPoint(uint8_t* coarse, const uint8_t* blockFine, uint8_t* blockCoarse, int w2, int h2,
                   int x, int y) {
  const int bw = w2 / 4, bh = h2 / 4;
  const int cx = x / 2, cy = y / 2;
  const int x0 = cx < 15 ? 0 : cx - 15, x1 = cx > w2 - 15 ? w2 : cx + 15;
  const int y0 = cy < 15 ? 0 : cy - 15, y1 = cy > h2 - 15 ? h2 : cy + 15;
  for (int hy = y0; hy < y1; ++hy) {
    if (hy / 4 >= bh) break;
    for (int hx = x0; hx < x1; ++hx) {
      if (hx / 4 >= bw) break;
      const uint8_t v = blockFine[size_t(hy / 4) * bw + hx / 4];
      if (v < kDirectionSteps) coarse[size_t(hy) * w2 + hx] = v;
    }
  }
  for (int by = y0 / 4; by < y1 / 4 && by < bh; ++by)
    for (int bx = x0 / 4; bx < x1 / 4 && bx < bw; ++bx) {
      const uint8_t v = blockFine[size_t(by) * bw + bx];
      if (v < kDirectionSteps) blockCoarse[size_t(by) * bw + bx] = v;
    }
}

// Blocks lo .. hi of a line of n that may lie within 70 pixels of p (a box with a margin, which
// ExpectedCircularCode narrows to the circle).
void NearBlocks(int p, int n, int* lo, int* hi) {
  *lo = (p - 80) / kBlockSize - 1;
  *hi = (p + 80) / kBlockSize + 1;
  if (*lo < 0) *lo = 0;
  if (*hi > n - 1) *hi = n - 1;
}

// Around the core (px, py) with reference angle t. Only the blocks near the core can have an
// expectation: the expectation plane is cleared two blocks around them (the reach of the 3 x 3
// windows, shifted at the first row and column) and filled on them.
void RepairAroundCore(uint8_t* coarse, const uint8_t* blockFine, uint8_t* blockCoarse,
                      uint8_t* blockDifference, int w2, int h2, int px, int py, int t,
                      uint8_t* expectation) {
  const int bw = w2 / 4, bh = h2 / 4;
  int bx0, bx1, by0, by1;
  NearBlocks(px, bw, &bx0, &bx1);
  NearBlocks(py, bh, &by0, &by1);
  if (bx0 > bx1 || by0 > by1) return;
  const int cx0 = bx0 - 2 < 0 ? 0 : bx0 - 2, cx1 = bx1 + 2 > bw - 1 ? bw - 1 : bx1 + 2;
  const int cy0 = by0 - 2 < 0 ? 0 : by0 - 2, cy1 = by1 + 2 > bh - 1 ? bh - 1 : by1 + 2;
  for (int by = cy0; by <= cy1; ++by)
    std::memset(expectation + size_t(by) * bw + cx0, kNoExpectation, size_t(cx1 - cx0 + 1));
  for (int by = by0; by <= by1; ++by) {
    for (int bx = bx0; bx <= bx1; ++bx) {
      if (blockDifference[size_t(by) * bw + bx] == 0) continue;
      const int expected = ExpectedCircularCode(px, py, t, bx, by);
      expectation[size_t(by) * bw + bx] = uint8_t(expected);
    }
  }
  for (int by = by0; by <= by1; ++by) {
    for (int bx = bx0; bx <= bx1; ++bx) {
      const size_t b = size_t(by) * bw + bx;
      const int e = expectation[b];
      if (e == kNoExpectation) continue;
      // The window is shifted, not shrunk, at the first column or row.
      const int x0 = bx - 1 < 0 ? 0 : bx - 1, y0 = by - 1 < 0 ? 0 : by - 1;
      const int x1 = x0 + 3 < bw ? x0 + 3 : bw, y1 = y0 + 3 < bh ? y0 + 3 : bh;
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += expectation[size_t(y) * bw + x] != kNoExpectation;
      // Stored bytes, bit 7 included: a flagged code folds to a large or even negative difference.
      const int fineCode = blockFine[b];
      const int dF = FoldedDirectionDifference(fineCode, e);
      const int dC = FoldedDirectionDifference(blockCoarse[b], e);
      if (n > 2 && dF < 30 && dF < dC) {
        for (int hy = 4 * by; hy < 4 * by + 4; ++hy)
          std::memset(coarse + size_t(hy) * w2 + 4 * bx, fineCode, 4);
        blockCoarse[b] = uint8_t(fineCode);
        blockDifference[b] = 255;
      }
    }
  }
}

}  // namespace

size_t RepairSingularDirectionsScratchSize(int w2, int h2) {
  return size_t(w2 / 4) * size_t(h2 / 4) + 1;
}

void RepairSingularDirections(ConstPlaneView blockFine, const SingularPointRecord& record,
                              PlaneView coarse, PlaneView blockCoarse, PlaneView blockDifference,
                              uint8_t* scratch) {
  const int w2 = coarse.width, h2 = coarse.height;
  const int points[4][2] = {{record.coreX, record.coreY},
                            {record.invertedCoreX, record.invertedCoreY},
                            {record.leftDeltaX, record.leftDeltaY},
                            {record.rightDeltaX, record.rightDeltaY}};
  for (const auto& p : points)
    if (Present(p[0], p[1]))
      CopyNearPoint(coarse.data, blockFine.data, blockCoarse.data, w2, h2, p[0], p[1]);
  if (w2 / 4 == 0 || h2 / 4 == 0) return;
  const bool core = Present(record.coreX, record.coreY);
  const bool inverted = Present(record.invertedCoreX, record.invertedCoreY);
  if (core) {
    const int t = inverted ? PointAngle240(record.coreX, record.coreY, record.invertedCoreX,
                                           record.invertedCoreY)
                           : 60;
    RepairAroundCore(coarse.data, blockFine.data, blockCoarse.data, blockDifference.data, w2, h2,
                     record.coreX, record.coreY, t, scratch);
  }
  if (inverted) {
    const int t =
        core ? PointAngle240(record.invertedCoreX, record.invertedCoreY, record.coreX, record.coreY)
             : 180;
    RepairAroundCore(coarse.data, blockFine.data, blockCoarse.data, blockDifference.data, w2, h2,
                     record.invertedCoreX, record.invertedCoreY, t, scratch);
  }
}

}  // namespace kiv
