// The plain dequantization kernel and the choice of the kernel for a vector level.
#include "wsq/codec/dequantize_row.h"

namespace kiv {

namespace {

void DequantizeRowPlain(const int32_t* indices, int count, double centre, double q, double half,
                        double* out) {
  for (int i = 0; i < count; ++i) out[i] = DequantizeIndex(indices[i], centre, q, half);
}

}  // namespace

const DequantizeRowKernels DequantizeRowKernels::kPlain = {DequantizeRowPlain};
const DequantizeRowKernels DequantizeRowKernels::kSse2 = {DequantizeRowPlain};

}  // namespace kiv
