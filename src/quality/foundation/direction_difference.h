// Folded difference of two direction planes, cell by cell: 0 where either code
// is flagged (bit 7); else d = |a - b|, 120 - d when d > 60, kept only when above 6.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quality/foundation/plane_view.h"

namespace kiv {

// Folded difference of two direction codes: d = |a - b|, replaced by 120 - d when d > 60.
// Codes above 120 (127, flagged codes) take part as numbers.
inline int FoldedDirectionDifference(int a, int b) {
  const int d = a > b ? a - b : b - a;
  return d > 60 ? 120 - d : d;
}

// Writes every cell of out (width x height); out may not alias a or b.
void DirectionDifference(ConstPlaneView a, ConstPlaneView b, PlaneView out);

}  // namespace kiv
