// The vector paths of the row kernels: every stage with vector code has a plain kernel (any
// target) and, on x86, SSE2 and AVX2 kernels in files of their own beside it, all giving the same
// bytes. The level the library uses is chosen once per process at first use: the widest the build
// and the processor have, or a narrower one named by the environment variable KIV_VECTOR_PATHS
// ("plain" or "sse2"; read once). It never changes afterwards. Every stage picks its kernels the
// same way: a table per level, chosen by KernelsFor(CurrentVectorLevel()) once per call; tests and
// benchmarks run every level in one process through ScopedVectorLevel, which lowers the level for
// the calling thread only.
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

// The level whose kernels a stage runs at level when its widest variant is widest (kWidest of its
// kernel table): the narrower of the two, and plain where the build has no x86 kernels. The one
// rule by which every stage chooses, the byte scans included.
constexpr VectorLevel KernelLevel(VectorLevel level, VectorLevel widest) {
  if (!kX86VectorPaths) return VectorLevel::kPlain;
  return static_cast<int>(level) < static_cast<int>(widest) ? level : widest;
}

// The kernels of Kernels' stage for level, by KernelLevel. Kernels is the stage's kernel table (a
// struct of kernel pointers in its *_kernels.h) with its widest variant as kWidest and one static
// table per level up to it, kPlain, kSse2 and kAvx2, each defined in its level's file (the plain
// file, _sse2.cpp, _avx2.cpp; a level without kernels of its own names the narrower level's).
// Only the tables the build has are named: the others sit in discarded branches.
template <typename Kernels>
const Kernels& KernelsFor(VectorLevel level) {
  constexpr VectorLevel widest = KernelLevel(VectorLevel::kAvx2, Kernels::kWidest);
  if constexpr (widest == VectorLevel::kAvx2) {
    if (level == VectorLevel::kAvx2) return Kernels::kAvx2;
  }
  if constexpr (widest != VectorLevel::kPlain) {
    if (level != VectorLevel::kPlain) return Kernels::kSse2;
  }
  return Kernels::kPlain;
}

}  // namespace kiv
