// Which vector paths the ridge-flow stages may take. Every stage has a plain path for any target
// and SSE2 paths where SSE2 is there; a few also have 256-bit (AVX2) paths, which are compiled
// only with GCC or Clang for x86 and taken only when the processor has AVX2. All paths give the
// same bytes. The choice is passed down explicitly (tests compare the paths), and the processor
// check is made once and never changes afterwards.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define KIV_RIDGEFLOW_AVX2 1
#else
#define KIV_RIDGEFLOW_AVX2 0
#endif

namespace kiv {

enum class VectorPath {
  kNarrow,  // SSE2 (or plain) only
  kWidest,  // AVX2 where the processor has it, else as kNarrow
};

// True when the AVX2 paths are compiled in and the processor runs them.
inline bool WideVectorsAvailable() {
#if KIV_RIDGEFLOW_AVX2
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

}  // namespace kiv
