// The vector paths of the row kernels: every stage with vector code has a plain kernel (any
// target) and, on x86, SSE2 and AVX2 kernels in files of their own beside it, all giving the same
// bytes. The level the library uses is chosen once per process at first use: the widest the build
// and the processor have, or a narrower one named by the environment variable KIV_VECTOR_PATHS
// ("plain" or "sse2"; read once). It never changes afterwards. Stages pick their kernels from
// their own constant tables with CurrentVectorLevel(); tests and benchmarks run every level in
// one process through ScopedVectorLevel, which lowers the level for the calling thread only.
#pragma once

namespace kiv {

// Whether the build has the x86 kernels (the _sse2.cpp and _avx2.cpp files). Kernel choices name
// them inside "if constexpr (kX86VectorPaths)", which needs no definition where they are absent.
#if KIV_X86_VECTOR_PATHS
inline constexpr bool kX86VectorPaths = true;
#else
inline constexpr bool kX86VectorPaths = false;
#endif

enum class VectorLevel { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// The widest level compiled into this build that this processor runs.
VectorLevel SupportedVectorLevel();

// The level of this process: SupportedVectorLevel(), lowered by KIV_VECTOR_PATHS.
VectorLevel ProcessVectorLevel();

// The level of the calling thread: the one of a live ScopedVectorLevel on this thread, else the
// process's. Stages call this once per call and pass their kernels down.
VectorLevel CurrentVectorLevel();

// Test seam: while it lives, CurrentVectorLevel() on this thread gives level (capped at the
// supported one). Other threads are not affected; scopes nest.
class ScopedVectorLevel {
 public:
  explicit ScopedVectorLevel(VectorLevel level);
  ~ScopedVectorLevel();
  ScopedVectorLevel(const ScopedVectorLevel&) = delete;
  ScopedVectorLevel& operator=(const ScopedVectorLevel&) = delete;

 private:
  int previous_;
};

// The narrower of level and SupportedVectorLevel(): the kernels a test may run here.
VectorLevel UsableVectorLevel(VectorLevel level);

// "plain", "sse2" or "avx2".
const char* VectorLevelName(VectorLevel level);

}  // namespace kiv
