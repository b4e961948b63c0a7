// The terminal progress line (see progress.h).
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace kivfir {

// Keeps one status line on stderr: starting decides once whether the line is shown, and stepping
// and clearing do nothing when it is not.
Progress StartProgress(size_t total, bool quiet) {
  Progress p;
  p.total = total;
  p.shown = !quiet && total >= kProgressThreshold && isatty(2) != 0;
  p.start = std::chrono::steady_clock::now();
  return p;
}

void StepProgress(const Progress& p, size_t done) {
  if (!p.shown) return;
  const auto now = std::chrono::steady_clock::now();
  // The last step passes the 100 ms limit, so the final count is drawn even right after another
  // redraw.
  if (done < p.total && now - p.drawn < std::chrono::milliseconds(100)) return;
  p.drawn = now;
  const double seconds = std::chrono::duration<double>(now - p.start).count();
  const double rate = seconds > 0 ? double(done) / seconds : 0;
  const double left = rate > 0 ? double(p.total - done) / rate : 0;
  std::fprintf(stderr, "\r\033[Kkivfir: %zu/%zu, %.1f/s, %.0f s left", done, p.total, rate, left);
  if (done >= p.total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

void ClearProgress(const Progress& p) {
  if (p.shown) std::fprintf(stderr, "\r\033[K");
}

}  // namespace kivfir
