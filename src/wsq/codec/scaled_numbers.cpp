// Conversion between doubles and the stream's (exponent, mantissa) pairs.
#include "wsq/codec/scaled_numbers.h"

#include <cmath>

namespace kiv {
namespace {

// 10^e; exact for e <= 22, the largest power of ten a double holds exactly.
double PowerOfTen(uint32_t e) {
  static const double kExact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (e <= 22) return kExact[e];
  return std::pow(10.0, double(e));
}

ScaledNumber ToScaled(double value, double limit) {
  ScaledNumber s;
  value = std::fabs(value);
  if (!(value > 0.0)) return s;  // 0 (and NaN) travel as E = 0, V = 0
  if (value >= limit) {
    s.mantissa = uint32_t(limit);  // beyond the field: the largest mantissa
    return s;
  }
  uint32_t e = 0;
  while (e < 255 && value * PowerOfTen(e + 1) < limit) ++e;
  double rounded = std::floor(value * PowerOfTen(e) + 0.5);
  if (rounded > limit) rounded = limit;
  s.exponent = e;
  s.mantissa = uint32_t(rounded);
  return s;
}

}  // namespace

double ScaledValue(uint32_t exponent, uint32_t mantissa) {
  if (mantissa == 0) return 0.0;
  if (exponent <= 22) return double(mantissa) / PowerOfTen(exponent);
  // Beyond 10^22 divide in two steps so that no intermediate overflows or underflows early.
  return double(mantissa) / PowerOfTen(22) / PowerOfTen(exponent - 22);
}

ScaledNumber ToScaled16(double value) { return ToScaled(value, 65535.0); }

ScaledNumber ToScaled32(double value) { return ToScaled(value, 4294967295.0); }

}  // namespace kiv
