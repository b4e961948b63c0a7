// Ridge thinning: turns the two-level ridge image (0 = ridge, 200 = other) into a one-pixel-wide
// 0/1 skeleton in place, and the corner clean-up sweep that the gap bridging reuses.
#pragma once

#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Thins the ridges of image (width x height, 0 ridge / 200 other, an 8-pixel frame of 200) in
// place over the window [8, width-8) x [8, height-8); afterwards every pixel of the plane is 1
// (skeleton) or 0. Stops after pass 99 so that the pass marking stays unambiguous. Returns 0.
int ThinRidges(PlaneView image);

// Widest plane for which the passes run 64 pixels at a time on row bit masks.
constexpr int kThinningMaskWidth = 4096;

// The thinning passes alone (no final conversion): pixel by pixel, or with row bit masks (only
// for widths up to kThinningMaskWidth, otherwise pixel by pixel). Both give the same plane;
// ThinRidges uses the masks where it can. Exposed so that tests can compare the two.
void RunThinningPasses(bool rowMasks, PlaneView image);

// How the passes are run: pixel by pixel, with row bit masks computed from the bytes, or on bit
// planes packed into the plane itself (only for two-level images whose three bit planes fit in
// the plane's bytes: widths 64 and 96 to kThinningMaskWidth; otherwise with row masks).
enum class ThinningMethod { kPixelByPixel, kRowMasks, kBitPlanes };

// ThinRidges with a chosen method; every method gives the same plane. ThinRidges uses
// kBitPlanes. Exposed so that tests can compare them.
void ThinRidgesWith(ThinningMethod method, PlaneView image);

// Clears corner pixels of a skeleton in place over [x0, x1) x [y0, y1), row by row; only bit 0
// of the neighbours is read, so labelled skeletons work too. The window must keep one pixel
// away from the plane's edges (it is clipped to [1, width-1) x [1, height-1)).
void RemoveSkeletonCorners(int x0, int y0, int x1, int y1, PlaneView image);

}  // namespace kiv
