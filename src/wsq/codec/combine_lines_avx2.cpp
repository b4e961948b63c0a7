// Weighted sums of lines with 256-bit vectors: the passes of combine_lines_passes.h compiled
// for AVX2 (without FMA: the same products and sums as the plain kernel).
#include "wsq/codec/combine_lines.h"
#include "wsq/codec/combine_lines_passes.h"

namespace kiv {

namespace {

void CombineLinesAvx2(double* destination, const double* const* sources, const double* coefficients,
                      int count, int length) {
  CombineAllLines(destination, sources, coefficients, count, length);
}

}  // namespace

const CombineLinesKernels CombineLinesKernels::kAvx2 = {CombineLinesAvx2};

}  // namespace kiv
