// Ridge gap bridging: joins pairs of facing ridge endings of a labelled skeleton across short
// gaps with a one-pixel line, in place, when each ending is the other's best partner and the gap
// neither crosses nor brushes a third ridge.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Processes the endings in [x0, x1) x [y0, y1), row by row; joined endings become ridge pixels.
void BridgeRidgeGaps(int x0, int y0, int x1, int y1, PlaneView image);

// 1 when ending A is the best partner of ending B (B's nearest facing ending within a squared
// distance below 800), else 0.
int IsMutualPartner(ConstPlaneView image, int xA, int yA, int xB, int yB);

// True when the straight gap between the endings A and B is free of other skeleton pixels
// (and, for slanted gaps, does not run next to a third ridge).
bool IsGapClear(ConstPlaneView image, int xA, int yA, int xB, int yB);

// True when (x, y) has a set neighbour and neither A nor B is among its set neighbours.
bool TouchesOtherRidge(ConstPlaneView image, int x, int y, int xA, int yA, int xB, int yB);

// Sets every pixel of the digital line from (x0, y0) to (x1, y1), both ends included, to 1.
void DrawSkeletonLine(int x0, int y0, int x1, int y1, PlaneView image);

}  // namespace kiv
