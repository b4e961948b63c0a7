// The line kernel table (generated data; see generate_line_kernel_table.py).
#include "quality/ridgeflow/line_kernel_table.h"

namespace kiv {

const LineKernel kLineKernels[kDirectionSteps] = {
#include "quality/ridgeflow/line_kernel_table.inc"
};

}  // namespace kiv
