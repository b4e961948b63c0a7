// The plain dequantization kernel and the choice of the kernel for a vector level.
#include "wsq/codec/dequantize_row.h"

namespace kiv {

namespace {

template <typename Index>
void DequantizeRowPlain(const Index* indices, int count, double centre, double q, double half,
                        double* out) {
  for (int i = 0; i < count; ++i) out[i] = DequantizeIndex(indices[i], centre, q, half);
}

}  // namespace

const DequantizeRowKernels DequantizeRowKernels::kPlain = {DequantizeRowPlain<int32_t>,
                                                           DequantizeRowPlain<int16_t>};
const DequantizeRowKernels DequantizeRowKernels::kSse2 = {DequantizeRowPlain<int32_t>,
                                                          DequantizeRowPlain<int16_t>};

}  // namespace kiv
