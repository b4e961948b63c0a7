// The vector levels this machine runs, plain first: tests run a stage on each (through
// ScopedVectorLevel) and compare it with the plain path and their own evaluations.
#pragma once

#include <vector>

#include "support/vector_dispatch.h"

namespace kiv {

inline std::vector<VectorLevel> UsableVectorLevels() {
  std::vector<VectorLevel> levels;
  for (VectorLevel level : {VectorLevel::kPlain, VectorLevel::kSse2, VectorLevel::kAvx2}) {
    if (UsableVectorLevel(level) == level) levels.push_back(level);
  }
  return levels;
}

}  // namespace kiv
