// Bifurcation clean-up inside one repair window of the labelled skeleton: short side branches,
// knots of junctions, small loops and bridges between neighbouring ridges.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Three phases (spur pruning, priorities, removal in priority order) over [x0, x1) x [y0, y1),
// a window of at most 8 x 8 pixels inside [8, width-8) x [8, height-8).
void CleanBifurcations(int x0, int y0, int x1, int y1, PlaneView image);

// xs, ys: three paths of kPathCapacity points (path b at entries 13b .. 13b+12), counts their
// point counts; entry 0 of every path is the bifurcation. Removes the longer of two branches that
// end at the same pixel; 1 when a branch was removed, else 0.
int RemoveLoopBranch(const int* xs, const int* ys, const int* counts, PlaneView image);

// Removes a stem that joins the bifurcation to another bifurcation roughly at right angles, or a
// side branch that runs into a bifurcation; 1 when it acted (possibly without a change), else 0.
int RemoveBridgeBranch(const int* xs, const int* ys, const int* counts, PlaneView image);

}  // namespace kiv
