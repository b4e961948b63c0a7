// The vector level of the process: the processor's features and the KIV_VECTOR_PATHS switch,
// read once at first use (a function-local static: thread-safe, immutable afterwards), and the
// per-thread level of the test seam.
#include "support/vector_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace kiv {
namespace {

VectorLevel DetectLevel() {
#if KIV_X86_VECTOR_PATHS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
  if (__builtin_cpu_supports("sse2")) return VectorLevel::kSse2;
#endif
  return VectorLevel::kPlain;
}

struct Levels {
  VectorLevel supported;  // by the build and the processor
  VectorLevel chosen;     // for this process
};

// The supported level, and the one the switch names when it names a narrower one.
Levels ChooseLevels() {
  Levels levels{DetectLevel(), VectorLevel::kPlain};
  levels.chosen = levels.supported;
  const char* wanted = std::getenv("KIV_VECTOR_PATHS");
  if (wanted != nullptr && std::strcmp(wanted, "plain") == 0) levels.chosen = VectorLevel::kPlain;
  if (wanted != nullptr && std::strcmp(wanted, "sse2") == 0 &&
      levels.supported == VectorLevel::kAvx2) {
    levels.chosen = VectorLevel::kSse2;
  }
  return levels;
}

// The one piece of process-wide state of the library, set at first use and constant afterwards.
const Levels& ProcessLevels() {
  static const Levels levels = ChooseLevels();
  return levels;
}

// The level a ScopedVectorLevel set on this thread, or -1.
thread_local int threadLevel = -1;

}  // namespace

VectorLevel SupportedVectorLevel() { return ProcessLevels().supported; }

VectorLevel ProcessVectorLevel() { return ProcessLevels().chosen; }

VectorLevel CurrentVectorLevel() {
  return threadLevel < 0 ? ProcessVectorLevel() : static_cast<VectorLevel>(threadLevel);
}

ScopedVectorLevel::ScopedVectorLevel(VectorLevel level) : previous_(threadLevel) {
  threadLevel = static_cast<int>(UsableVectorLevel(level));
}

ScopedVectorLevel::~ScopedVectorLevel() { threadLevel = previous_; }

VectorLevel UsableVectorLevel(VectorLevel level) {
  const VectorLevel supported = SupportedVectorLevel();
  return static_cast<int>(level) < static_cast<int>(supported) ? level : supported;
}

const char* VectorLevelName(VectorLevel level) {
  static constexpr const char* kNames[] = {"plain", "sse2", "avx2"};  // by VectorLevel's value
  const int i = static_cast<int>(level);
  return i >= 0 && i <= 2 ? kNames[i] : kNames[0];
}

}  // namespace kiv
