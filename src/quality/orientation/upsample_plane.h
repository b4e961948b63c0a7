// Enlarges a plane by replication: each source cell fills a rectangle of
// (dw / sw) x (dh / sh) destination cells; the columns and rows that the rectangles do not reach
// (from sw x (dw / sw) and sh x (dh / sh) on) are 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Reads source (sw x sh), writes the whole destination (dw x dh); distinct buffers. Meant for
// dw >= sw and dh >= sh. Returns 1.
int UpsamplePlane(ConstPlaneView source, PlaneView destination);

}  // namespace kiv
