// Folded difference of two direction planes.
#include "quality/foundation/direction_difference.h"

#include "quality/foundation/direction_codes.h"
#include "quality/foundation/direction_difference_kernels.h"

namespace kiv {

void DirectionDifferenceCellsPlain(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t from,
                                   size_t n) {
  for (size_t i = from; i < n; ++i) {
    // Code 127 takes part as a number; a difference beyond 120 folds to a negative value.
    const int x = a[i], y = b[i];
    const int d = FoldedDirectionDifference(x, y);
    const bool counted = ((x | y) & kBackgroundFlag) == 0 && d > 6;
    out[i] = static_cast<uint8_t>(counted ? d : 0);
  }
}

namespace {

void CellsPlain(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
  DirectionDifferenceCellsPlain(a, b, out, 0, n);
}

}  // namespace

const DirectionDifferenceKernels DirectionDifferenceKernels::kPlain = {CellsPlain};

void DirectionDifference(ConstPlaneView a, ConstPlaneView b, PlaneView out) {
  const size_t n = out.width > 0 && out.height > 0 ? out.Cells() : 0;
  KernelsFor<DirectionDifferenceKernels>(CurrentVectorLevel()).cells(a.data, b.data, out.data, n);
}

}  // namespace kiv
