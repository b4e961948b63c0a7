// Background flags of one direction plane carried over to another.
#include "quality/foundation/copy_background_flags.h"

#include <cstddef>

#include "quality/foundation/direction_codes.h"

namespace kiv {

void CopyBackgroundFlags(uint8_t* target, const uint8_t* source, int width, int height) {
  const size_t n = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  for (size_t i = 0; i < n; ++i) target[i] |= source[i] & kBackgroundFlag;
}

}  // namespace kiv
