// The kernel tables of the smoothing along the ridges, built from the line kernels while
// compiling: kKernelLineTable, each kernel as lines of 16-bit weights, and kSpanKernelTable, the
// shared taps of every window of kSpanCodes codes. The builders are plain constexpr functions of
// the kernels, so the tests can build the same tables at run time from kLineKernels.
#pragma once

#include <cstdint>

#include "quality/foundation/direction_codes.h"
#include "quality/ridgeflow/line_kernel_table.h"
#include "quality/ridgeflow/smooth_along_ridges_kernels.h"

namespace kiv {
namespace {

constexpr KernelLines BuildKernelLines(const LineKernel& k) {
  int grid[kMaxLines][kMaxLines] = {};  // [dy + 6][dx + 6]
  grid[kReach][kReach] = k.centre;
  int rows = 0, columns = 0;
  for (int t = 0; t < k.count; ++t) {
    grid[kReach + k.dy[t]][kReach + k.dx[t]] += k.weight[t];
    grid[kReach - k.dy[t]][kReach - k.dx[t]] += k.weight[t];
  }
  KernelLines out{};
  for (int a = 0; a < kMaxLines; ++a) {
    bool row = false, column = false;
    for (int b = 0; b < kMaxLines; ++b) {
      row |= grid[a][b] != 0;
      column |= grid[b][a] != 0;
    }
    rows += row;
    columns += column;
    const int reach = a < kReach ? kReach - a : a - kReach;
    if (row && reach > out.reachRows) out.reachRows = reach;
    if (column && reach > out.reachColumns) out.reachColumns = reach;
  }
  out.transposed = rows > columns;
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < kMaxLines; ++a) {
      int lo = kMaxLines, hi = -1;
      for (int b = 0; b < kMaxLines; ++b) {
        const int w = out.transposed ? grid[b][a] : grid[a][b];
        if (w != 0) {
          if (b < lo) lo = b;
          hi = b;
        }
      }
      if (hi < 0 || (hi - lo + 1 > 8) != (pass == 0)) continue;
      KernelLine& l = out.lines[out.count++];
      out.wide += pass == 0;
      l.line = a - kReach;
      l.start = lo - kReach;
      for (int b = lo; b <= hi; ++b)
        l.weights[b - lo] = int16_t(out.transposed ? grid[b][a] : grid[a][b]);
    }
  }
  return out;
}

constexpr KernelLineTable BuildKernelLineTable(const LineKernel* kernels) {
  KernelLineTable table{};
  for (int e = 0; e < kDirectionSteps; ++e) table.kernels[e] = BuildKernelLines(kernels[e]);
  return table;
}

// The span of codes s, s + 1, ...: as many codes (up to kSpanCodes) as the union of their taps
// allows. Which offsets the union holds is kept in a grid, so that each tap is looked up once.
constexpr SpanKernel BuildSpanKernel(const LineKernel* kernels, int s) {
  SpanKernel span{};
  int dy[kSpanMaxTaps] = {}, dx[kSpanMaxTaps] = {}, count = 0;
  // [dy + 6][dx + 6]: in the union (taken by an earlier code, or by this one, which is dropped
  // whole when its taps do not fit and ends the span).
  bool held[kMaxLines][kMaxLines] = {};
  for (int c = 0; c < kSpanCodes; ++c) {
    const LineKernel& k = kernels[(s + c) % kDirectionSteps];
    int n = count;
    bool fits = true;
    for (int t = 0; t < k.count && fits; ++t) {
      bool& known = held[kReach + k.dy[t]][kReach + k.dx[t]];
      if (known) continue;
      if (n == kSpanMaxTaps) {
        fits = false;
      } else {
        known = true;
        dy[n] = k.dy[t];
        dx[n++] = k.dx[t];
      }
    }
    if (!fits) break;
    count = n;
    span.codes = c + 1;
  }
  // Taps in increasing order of (dy, dx).
  for (int a = 1; a < count; ++a)
    for (int b = a; b > 0 && (dy[b] < dy[b - 1] || (dy[b] == dy[b - 1] && dx[b] < dx[b - 1]));
         --b) {
      const int y = dy[b], x = dx[b];
      dy[b] = dy[b - 1];
      dx[b] = dx[b - 1];
      dy[b - 1] = y;
      dx[b - 1] = x;
    }
  span.count = count;
  for (int t = 0; t < count; ++t) {
    span.dy[t] = int8_t(dy[t]);
    span.dx[t] = int8_t(dx[t]);
  }
  auto pack = [](int lo, int hi) {
    return int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
  };
  int weightAt[kMaxLines][kMaxLines] = {};
  for (int c = 0; c < span.codes; ++c) {
    const LineKernel& k = kernels[(s + c) % kDirectionSteps];
    // The code's weight at each offset (its last tap's there), 0 elsewhere.
    for (int u = 0; u < k.count; ++u) weightAt[kReach + k.dy[u]][kReach + k.dx[u]] = k.weight[u];
    int weight[kSpanMaxTaps] = {};
    for (int t = 0; t < count; ++t) weight[t] = weightAt[kReach + dy[t]][kReach + dx[t]];
    for (int u = 0; u < k.count; ++u) weightAt[kReach + k.dy[u]][kReach + k.dx[u]] = 0;
    int n = 0;
    for (int t = 0; t + 1 < count; t += 2) span.pairs[n++][c] = pack(weight[t], weight[t + 1]);
    span.pairs[n][c] = count % 2 ? pack(weight[count - 1], k.centre) : pack(k.centre, 0);
  }
  return span;
}

constexpr SpanKernelTable BuildSpanKernelTable(const LineKernel* kernels) {
  SpanKernelTable table{};
  for (int s = 0; s < kDirectionSteps; ++s) table.spans[s] = BuildSpanKernel(kernels, s);
  return table;
}

// The line kernels as constants of this translation unit, for the builders while compiling.
constexpr LineKernel kBuildLineKernels[kDirectionSteps] = {
#include "quality/ridgeflow/line_kernel_table.inc"
};

constexpr KernelLineTable kKernelLineTable = BuildKernelLineTable(kBuildLineKernels);
constexpr SpanKernelTable kSpanKernelTable = BuildSpanKernelTable(kBuildLineKernels);

}  // namespace
}  // namespace kiv
