// Weighted sums of lines: the plain kernel (whatever the compiler makes of the loops for the
// target) and the choice of the kernel for the process's vector level.
#include "wsq/codec/combine_lines.h"

#include "support/vector_dispatch.h"
#include "wsq/codec/combine_lines_passes.h"

namespace kiv {

void CombineLinesPlain(double* destination, const double* const* sources,
                       const double* coefficients, int count, int length) {
  CombineAllLines(destination, sources, coefficients, count, length);
}

CombineLinesKernel CombineLinesFor(VectorLevel level) {
  if constexpr (kX86VectorPaths) {
    if (level == VectorLevel::kAvx2) return CombineLinesAvx2;
  }
  return CombineLinesPlain;
}

void CombineLines(double* destination, const double* const* sources, const double* coefficients,
                  int count, int length) {
  CombineLinesFor(CurrentVectorLevel())(destination, sources, coefficients, count, length);
}

}  // namespace kiv
