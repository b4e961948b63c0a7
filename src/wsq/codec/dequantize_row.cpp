// The plain dequantization kernel and the choice of the kernel for a vector level.
#include "wsq/codec/dequantize_row.h"

namespace kiv {

void DequantizeRowPlain(const int32_t* indices, int count, double centre, double q, double half,
                        double* out) {
  for (int i = 0; i < count; ++i) out[i] = DequantizeIndex(indices[i], centre, q, half);
}

DequantizeRowKernel DequantizeRowFor(VectorLevel level) {
  if constexpr (kX86VectorPaths) {
    if (level == VectorLevel::kAvx2) return DequantizeRowAvx2;
  }
  return DequantizeRowPlain;
}

}  // namespace kiv
