// The filter bank of one transform table, as lists of taps ready for the transform loops:
// analysis taps on the extended signal and, derived from them by modulation, synthesis taps on
// the extended subbands, for either filter parity. Also the FBI 9/7 table the encoder writes.
#pragma once

#include "wsq/codec/wsq_types.h"

namespace kiv {

// One sum of products: value = sum over t of coefficient[t] * signal[base + offset[t]].
struct WsqTaps {
  int count = 0;
  double coefficient[kWsqMaxFilterTaps] = {};
  int offset[kWsqMaxFilterTaps] = {};
  int minOffset = 0;
  int maxOffset = 0;
};

struct WsqFilterBank {
  bool oddLength = true;
  // a[n] = analysisLow on x~ at base 2n; d[n] = analysisHigh on x~ at base 2n.
  WsqTaps analysisLow;
  WsqTaps analysisHigh;
  // x[2n + p] = synthesisLow[p] on a~ at base n + synthesisHigh[p] on d~ at base n.
  WsqTaps synthesisLow[2];
  WsqTaps synthesisHigh[2];
};

// Builds the bank; false when the table is undefined or the lengths are unusable.
bool BuildFilterBank(const WsqTransformTable& table, WsqFilterBank* bank);

// The FBI 9/7 analysis filters (low-pass 9 taps, high-pass 7 taps).
WsqTransformTable FbiTransformTable();

}  // namespace kiv
