// The vector paths of the row kernels: every stage with vector code has a plain kernel (any
// target) and, on x86, SSE2 and AVX2 kernels in files of their own beside it, all giving the same
// bytes. The level the library uses is chosen once per process at first use: the widest the build
// and the processor have, or a narrower one named by the environment variable KIV_VECTOR_PATHS
// ("plain" or "sse2"; read once). It never changes afterwards. Stages pick their kernels from
// their own constant tables with it; tests reach every level through the kernel tables directly.
#pragma once

namespace kiv {

enum class VectorLevel { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// The widest level compiled into this build that this processor runs.
VectorLevel SupportedVectorLevel();

// The level of this process: SupportedVectorLevel(), lowered by KIV_VECTOR_PATHS.
VectorLevel ProcessVectorLevel();

// The narrower of level and SupportedVectorLevel(): the kernels a test may run here.
VectorLevel UsableVectorLevel(VectorLevel level);

// "plain", "sse2" or "avx2".
const char* VectorLevelName(VectorLevel level);

}  // namespace kiv
