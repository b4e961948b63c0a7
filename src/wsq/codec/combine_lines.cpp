// Weighted sums of lines: the plain kernel (whatever the compiler makes of the loops for the
// target), which the plain and SSE2 levels run.
#include "wsq/codec/combine_lines.h"

#include "support/vector_dispatch.h"
#include "wsq/codec/combine_lines_passes.h"

namespace kiv {

namespace {

void CombineLinesPlain(double* destination, const double* const* sources,
                       const double* coefficients, int count, int length) {
  CombineAllLines(destination, sources, coefficients, count, length);
}

}  // namespace

const CombineLinesKernels CombineLinesKernels::kPlain = {CombineLinesPlain};
const CombineLinesKernels CombineLinesKernels::kSse2 = {CombineLinesPlain};

void CombineLines(double* destination, const double* const* sources, const double* coefficients,
                  int count, int length) {
  CombineLinesFor(CurrentVectorLevel())(destination, sources, coefficients, count, length);
}

}  // namespace kiv
