// Skeleton labels and the small operations every repair step uses: labelling a window, point
// angles in degrees, the direction of a ridge at its ending, tracing a ridge or a branch, pruning
// short spurs, and relabelling a pixel that lost a branch.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Label of a skeleton pixel; every non-zero label has bit 0 set.
enum SkeletonLabel : uint8_t {
  kSkeletonNone = 0,
  kSkeletonRidge = 1,        // two branches
  kSkeletonEnding = 3,       // one branch
  kSkeletonBifurcation = 5,  // three branches
  kSkeletonCrossing = 9,     // four branches
};

// Neighbour offsets: entries 1..8 are E, NE, N, NW, W, SW, S, SE (counter-clockwise on screen);
// entries 0, 8 and 9 repeat SE, SE and E so that loops over k-1 .. k+1 need no wrapping.
extern const int kNeighbourDx[10];
extern const int kNeighbourDy[10];

// Points a path can hold (a trace stops when it is full).
constexpr int kPathCapacity = 13;

// (x, y) lies on the width x height plane.
inline bool Inside(int width, int height, int x, int y) {
  return x >= 0 && y >= 0 && x < width && y < height;
}

// Clips the window [x0, x1) x [y0, y1) to the columns [left, right) and rows [top, bottom).
inline void ClipWindow(int left, int top, int right, int bottom, int* x0, int* y0, int* x1,
                       int* y1) {
  if (*x0 < left) *x0 = left;
  if (*y0 < top) *y0 = top;
  if (*x1 > right) *x1 = right;
  if (*y1 > bottom) *y1 = bottom;
}

// Relabels a pixel for one branch fewer after a branch that ended there was erased: an ending
// goes (3 -> 0), a bifurcation becomes a ridge pixel (5 -> 1), a crossing a bifurcation (9 -> 5).
inline void DropOneBranch(uint8_t* label) {
  if (*label == kSkeletonEnding) {
    *label = 0;
  } else if (*label == kSkeletonBifurcation) {
    *label = kSkeletonRidge;
  } else if (*label == kSkeletonCrossing) {
    *label = kSkeletonBifurcation;
  }
}

// Relabels the skeleton pixels of the window [x0, x1) x [y0, y1) in place, column by column,
// from the crossing number of each pixel; a pixel without any set neighbour, or with all eight
// set, becomes 0. The window is clipped to columns [2, width-1) and rows [8, height-1). Returns 0.
int LabelSkeleton(int x0, int y0, int x1, int y1, PlaneView image);

// LabelSkeleton, telling how it went: true when the whole window was labelled row by row (then
// every skeleton pixel of the window has the label its neighbours give, as the plane now
// stands), false when the column by column visit ran.
bool LabelSkeletonByRows(int x0, int y0, int x1, int y1, PlaneView image);

// Angle in whole degrees (-180..180, positive below the horizontal) from (x0, y0) to (x1, y1);
// 0 for equal points.
int PointAngle(int x0, int y0, int x1, int y1);

// Ridge direction at an ending from t (angle to the middle point of its trace) and u (angle to
// the last point).
int EndingDirection(int t, int u);

// Follows a ridge from an ending (xs/ys entries 0 and 1 both the ending, *n = 2) until it reaches
// a labelled pixel other than 1, a dead end, the plane's outer pixel ring, or kPathCapacity
// points. Returns 1 when the path ends somewhere other than entry 0, else 0.
int TraceRidge(ConstPlaneView image, int* xs, int* ys, int* n);

// Follows a branch from a bifurcation (entry 0 the bifurcation, entry 1 the branch's first pixel,
// *n = 2), never stepping to a four-neighbour of the previous point. Returns 2 when it reaches a
// bifurcation (which stays in the path), 1 when it ends elsewhere away from entry 0, else 0.
int TraceBranch(ConstPlaneView image, int* xs, int* ys, int* n);

// Removes short spurs whose ending lies in [x0, x1) x [y0, y1), visiting column by column: a walk
// of at most stepLimit steps from each ending; when it covered fewer than removeBelow points the
// spur is erased and the pixel it stopped at is relabelled (3 -> 0, 5 -> 1, 9 -> 5).
void PruneSpurs(int x0, int y0, int x1, int y1, int stepLimit, int removeBelow, PlaneView image);

}  // namespace kiv
