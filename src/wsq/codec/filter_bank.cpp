// Tap lists of the analysis and synthesis filters.
//
// Odd lengths (L0 = 2c0 + 1, L1 = 2c1 + 1), whole-sample alignment: the low-pass output n sits
// on sample 2n, the high-pass output n on sample 2n + 1. Synthesis filters g0(k) = (-1)^k h1(k)
// and g1(k) = (-1)^k h0(k) act on the subbands placed back on the even and odd samples.
// Even lengths, half-sample alignment: outputs sit between samples 2n and 2n + 1; synthesis
// filters f0[j] = (-1)^(j - L1/2 + 1) hi[j] and f1[j] = (-1)^(j - L0/2) lo[j].
#include "wsq/codec/filter_bank.h"

namespace kiv {
namespace {

void AddTap(WsqTaps* taps, double coefficient, int offset) {
  if (taps->count == 0) {
    taps->minOffset = offset;
    taps->maxOffset = offset;
  }
  if (offset < taps->minOffset) taps->minOffset = offset;
  if (offset > taps->maxOffset) taps->maxOffset = offset;
  taps->coefficient[taps->count] = coefficient;
  taps->offset[taps->count] = offset;
  ++taps->count;
}

double Modulation(int k) { return (k % 2 == 0) ? 1.0 : -1.0; }

}  // namespace

bool BuildFilterBank(const WsqTransformTable& table, WsqFilterBank* bank) {
  if (!table.defined) return false;
  int l0 = table.lowLength;
  int l1 = table.highLength;
  if (l0 < 1 || l1 < 1 || l0 > kWsqMaxFilterTaps || l1 > kWsqMaxFilterTaps) return false;
  if ((l0 & 1) != (l1 & 1)) return false;
  *bank = WsqFilterBank();
  bank->oddLength = (l0 & 1) != 0;
  if (bank->oddLength) {
    int c0 = l0 / 2;
    int c1 = l1 / 2;
    for (int k = -c0; k <= c0; ++k) AddTap(&bank->analysisLow, table.low[c0 + k], k);
    for (int k = -c1; k <= c1; ++k) AddTap(&bank->analysisHigh, table.high[c1 + k], 1 + k);
    // x[2n]: even k of g0 on a~[n - k/2], odd k of g1 on d~[n + (-k - 1)/2].
    // x[2n+1]: odd k of g0 on a~[n + (1 - k)/2], even k of g1 on d~[n - k/2].
    for (int k = -c1; k <= c1; ++k) {
      double g0 = Modulation(k) * table.high[c1 + k];
      if (k % 2 == 0) {
        AddTap(&bank->synthesisLow[0], g0, -k / 2);
      } else {
        AddTap(&bank->synthesisLow[1], g0, (1 - k) / 2);
      }
    }
    for (int k = -c0; k <= c0; ++k) {
      double g1 = Modulation(k) * table.low[c0 + k];
      if (k % 2 != 0) {
        AddTap(&bank->synthesisHigh[0], g1, (-k - 1) / 2);
      } else {
        AddTap(&bank->synthesisHigh[1], g1, -k / 2);
      }
    }
  } else {
    int h0 = l0 / 2;
    int h1 = l1 / 2;
    for (int j = 0; j < l0; ++j) AddTap(&bank->analysisLow, table.low[j], h0 - j);
    for (int j = 0; j < l1; ++j) AddTap(&bank->analysisHigh, table.high[j], h1 - j);
    for (int p = 0; p < 2; ++p) {
      for (int j = 0; j < l1; ++j) {
        int t = p - j + h1 - 1;
        if (t % 2 != 0) continue;
        AddTap(&bank->synthesisLow[p], Modulation(j - h1 + 1) * table.high[j], t / 2);
      }
      for (int j = 0; j < l0; ++j) {
        int t = p - j + h0 - 1;
        if (t % 2 != 0) continue;
        AddTap(&bank->synthesisHigh[p], Modulation(j - h0) * table.low[j], t / 2);
      }
    }
  }
  return true;
}

WsqTransformTable FbiTransformTable() {
  static const double kLow[5] = {0.85269867900940344, 0.37740285561265380, -0.11062440441842342,
                                 -0.02384946501938000, 0.03782845550699546};
  static const double kHigh[4] = {0.78848561640566439, -0.41809227322221221,
                                  -0.04068941760955844, 0.06453888262893845};
  WsqTransformTable t;
  t.defined = true;
  t.lowLength = 9;
  t.highLength = 7;
  for (int k = 0; k <= 4; ++k) t.low[4 + k] = t.low[4 - k] = kLow[k];
  for (int k = 0; k <= 3; ++k) t.high[3 + k] = t.high[3 - k] = kHigh[k];
  return t;
}

}  // namespace kiv
