// A progress line for runs over many files: count, rate and time left, on one line of stderr
// that is rewritten in place. Shown only when stderr is a terminal and --quiet is not given.
#pragma once

#include <chrono>
#include <cstddef>

namespace kivfir {

struct Progress {
  size_t total = 0;
  bool shown = false;
  std::chrono::steady_clock::time_point start;
  // When the line was last drawn: it is redrawn at most ten times a second, and at the end.
  mutable std::chrono::steady_clock::time_point drawn;
};

// Fewer items than this show no progress.
constexpr size_t kProgressThreshold = 4;

Progress StartProgress(size_t total, bool quiet);
// After `done` items; the last step ends the line.
void StepProgress(const Progress& progress, size_t done);
// Clears the line (before an error message, or when a run ends early).
void ClearProgress(const Progress& progress);

}  // namespace kivfir
