// Symmetric extension of one line (a row or a column) for the filters: for every position of
// the extended line, which sample it copies and with which sign (0 where the extension is zero).
// The transform gathers rows through these maps and addresses columns through them, so no
// filter loop ever tests a border.
#pragma once

#include <cstdint>

namespace kiv {

struct WsqLineMap {
  int first = 0;  // extended position of entry 0
  int count = 0;
  int32_t* index = nullptr;  // sample copied at position first + i (0 where sign is 0)
  double* sign = nullptr;    // 1, -1 or 0
};

// Extension of a signal of length n before analysis: whole-sample symmetric (mirror about the
// end samples, period 2n - 2) for odd-length filters, half-sample symmetric (end samples
// repeated, period 2n) for even-length filters. Fills positions map->first .. + map->count - 1.
void ExtendSignal(int n, bool oddFilters, WsqLineMap* map);

// Extension of the low-pass (high = false) or high-pass subband of a signal of length n before
// synthesis, following the placement of the subbands on the signal's sample grid.
void ExtendSubband(int n, bool oddFilters, bool high, WsqLineMap* map);

}  // namespace kiv
