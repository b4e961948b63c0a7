// Real numbers as the stream carries them: a decimal exponent E and an unsigned mantissa V,
// value = V / 10^E. Encoding picks the exponent that keeps the most digits.
#pragma once

#include <cstdint>

namespace kiv {

struct ScaledNumber {
  uint32_t exponent = 0;
  uint32_t mantissa = 0;
};

// value / 10^exponent for any exponent 0..255.
double ScaledValue(uint32_t exponent, uint32_t mantissa);

// Non-negative value to a 16-bit mantissa: the largest E with value * 10^E < 65535, V rounded
// to nearest (halves away from zero); 0 is E = 0, V = 0.
ScaledNumber ToScaled16(double value);

// |value| to a 32-bit mantissa, the largest E with |value| * 10^E < 4294967295.
ScaledNumber ToScaled32(double value);

}  // namespace kiv
