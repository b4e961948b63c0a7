// The split tree: each region splits into four quadrants (upper-left, upper-right, lower-left,
// lower-right); each quadrant is another region, a final subband, or (the lower-right quarter of
// the whole image) left uncoded. A quadrant produced second in a direction has that direction's
// inversion flag set, and a flagged length N splits as (N / 2, N - N / 2) instead of
// (N - N / 2, N / 2).
#include "wsq/codec/subband_geometry.h"

namespace kiv {
namespace {

// Children of each region: 100 + r for region r, k for subband k, -1 for the uncoded quarter.
constexpr int kRegion = kWsqRegionChild;
constexpr int kSplitTree[kWsqRegionCount][4] = {
    {kRegion + 1, kRegion + 2, kRegion + 3, -1},               // R0
    {kRegion + 14, kRegion + 4, kRegion + 5, 51},              // R1
    {52, 53, 54, 55},                                          // R2
    {56, 57, 58, 59},                                          // R3
    {kRegion + 6, kRegion + 7, kRegion + 8, kRegion + 9},      // R4
    {kRegion + 10, kRegion + 11, kRegion + 12, kRegion + 13},  // R5
    {19, 20, 21, 22},                                          // R6
    {23, 24, 25, 26},                                          // R7
    {27, 28, 29, 30},                                          // R8
    {31, 32, 33, 34},                                          // R9
    {35, 36, 37, 38},                                          // R10
    {39, 40, 41, 42},                                          // R11
    {43, 44, 45, 46},                                          // R12
    {47, 48, 49, 50},                                          // R13
    {kRegion + 15, kRegion + 16, kRegion + 17, kRegion + 18},  // R14
    {kRegion + 19, 4, 5, 6},                                   // R15
    {7, 8, 9, 10},                                             // R16
    {11, 12, 13, 14},                                          // R17
    {15, 16, 17, 18},                                          // R18
    {0, 1, 2, 3},                                              // R19
};

void SplitRect(const WsqRect& r, WsqRect quadrants[4]) {
  int wFirst = r.invertX ? r.width / 2 : r.width - r.width / 2;
  int hFirst = r.invertY ? r.height / 2 : r.height - r.height / 2;
  int wSecond = r.width - wFirst;
  int hSecond = r.height - hFirst;
  quadrants[0] = {r.x, r.y, wFirst, hFirst, false, false};
  quadrants[1] = {r.x + wFirst, r.y, wSecond, hFirst, true, false};
  quadrants[2] = {r.x, r.y + hFirst, wFirst, hSecond, false, true};
  quadrants[3] = {r.x + wFirst, r.y + hFirst, wSecond, hSecond, true, true};
}

}  // namespace

void ComputeSubbandGeometry(int width, int height, WsqGeometry* geometry) {
  geometry->width = width;
  geometry->height = height;
  geometry->regions[0] = {0, 0, width, height, false, false};
  for (int r = 0; r < kWsqRegionCount; ++r) {
    WsqRect quadrants[4];
    SplitRect(geometry->regions[r], quadrants);
    for (int q = 0; q < 4; ++q) {
      int child = kSplitTree[r][q];
      if (child >= kRegion) {
        geometry->regions[child - kRegion] = quadrants[q];
      } else if (child >= 0) {
        geometry->subbands[child] = quadrants[q];
      } else {
        // The uncoded quarter counts as subbands 60..63, its quadrants split as R2 is.
        WsqRect inner[4];
        SplitRect(quadrants[q], inner);
        for (int i = 0; i < 4; ++i) geometry->subbands[60 + i] = inner[i];
      }
    }
  }
}

int WsqSplitChild(int region, int quadrant) { return kSplitTree[region][quadrant]; }

size_t CodableCoefficientCount(const WsqGeometry& geometry) {
  size_t total = 0;
  for (int k = 0; k < kWsqCodedSubbands; ++k) {
    total += size_t(geometry.subbands[k].width) * size_t(geometry.subbands[k].height);
  }
  return total;
}

}  // namespace kiv
