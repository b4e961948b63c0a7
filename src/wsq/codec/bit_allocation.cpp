// The allocation iterates on the set K of subbands that get a positive share of bits:
//   S = sum of the area fractions m_k over K, P = product over K of (sigma_k / Q'_k)^m_k,
//   q = 2^(r / S - 1) / (2.5 * P^(1 / S)),
// dropping from K every subband with Q'_k / q >= 5 sigma_k until none is dropped. Every subband
// of the initial set (variance >= 1.01) then gets Q_k = Q'_k / q, dropped ones included, with
// relative widths Q'_k = 1 for k < 4 and 10 / (A_k ln sigma_k^2) above.
#include "wsq/codec/bit_allocation.h"

#include <cmath>

namespace kiv {
namespace {

double AreaFraction(int k) {
  if (k < 4) return 1.0 / 1024.0;
  if (k < 51) return 1.0 / 256.0;
  return 1.0 / 16.0;
}

double Weight(int k) {
  static const double kHigh[8] = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
  return k >= 52 ? kHigh[k - 52] : 1.0;
}

}  // namespace

void AllocateBits(const double variance[kWsqCodedSubbands], double bitrate,
                  double binWidth[kWsqSubbandCount], double zeroWidth[kWsqSubbandCount]) {
  bool initial[kWsqCodedSubbands];
  bool active[kWsqCodedSubbands];
  double sigma[kWsqCodedSubbands];
  double relative[kWsqCodedSubbands];
  int activeCount = 0;
  for (int k = 0; k < kWsqCodedSubbands; ++k) {
    initial[k] = variance[k] >= 1.01;
    active[k] = initial[k];
    sigma[k] = std::sqrt(variance[k]);
    relative[k] = 0.0;
    if (initial[k]) {
      relative[k] = k < 4 ? 1.0 : 10.0 / (Weight(k) * std::log(variance[k]));
      ++activeCount;
    }
  }
  for (int k = 0; k < kWsqSubbandCount; ++k) {
    binWidth[k] = 0.0;
    zeroWidth[k] = 0.0;
  }
  if (activeCount == 0) return;  // blank image: nothing coded

  double q = 0.0;
  for (;;) {
    double s = 0.0;
    double p = 1.0;
    for (int k = 0; k < kWsqCodedSubbands; ++k) {
      if (!active[k]) continue;
      s += AreaFraction(k);
      p *= std::pow(sigma[k] / relative[k], AreaFraction(k));
    }
    if (s <= 0.0) return;  // every subband dropped: nothing coded
    q = std::pow(2.0, bitrate / s - 1.0) / (2.5 * std::pow(p, 1.0 / s));
    bool dropped = false;
    for (int k = 0; k < kWsqCodedSubbands; ++k) {
      if (active[k] && relative[k] / q >= 5.0 * sigma[k]) {
        active[k] = false;
        dropped = true;
      }
    }
    if (!dropped) break;
  }
  for (int k = 0; k < kWsqCodedSubbands; ++k) {
    if (!initial[k]) continue;
    binWidth[k] = relative[k] / q;
    zeroWidth[k] = 1.2 * binWidth[k];
  }
}

}  // namespace kiv
