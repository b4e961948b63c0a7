// The values the estimator's planes share: direction codes (120 steps of 1.5 degrees over a half
// turn; code 120 is the same line as 0 and a full turn of doubled angles is 240), the code of a
// cell without a direction, the flag bit set on codes and classes of background cells, the
// strength of a cell without a usable direction, the sector of a block without one, and the two
// values of the binarized ridge image.
#pragma once

#include <cstdint>

namespace kiv {

constexpr int kDirectionSteps = 120;  // codes 0 .. 119; 120 wraps to 0
constexpr int kDoubledDirectionSteps = 240;
constexpr uint8_t kNoDirection = 127;
constexpr uint8_t kBackgroundFlag = 0x80;  // on direction codes and pixel classes
constexpr uint8_t kNoUsableStrength = 254;
constexpr uint8_t kNoSector = 8;  // block sectors are 0 .. 7
constexpr uint8_t kRidgePixel = 0;
constexpr uint8_t kValleyPixel = 200;

}  // namespace kiv
