// Background flags of one direction plane carried over to another.
#include "quality/foundation/copy_background_flags.h"

#include <cstddef>

#include "quality/foundation/direction_codes.h"

namespace kiv {

void CopyBackgroundFlags(ConstPlaneView source, PlaneView target) {
  const size_t n = target.width > 0 && target.height > 0 ? target.Cells() : 0;
  for (size_t i = 0; i < n; ++i) target.data[i] |= source.data[i] & kBackgroundFlag;
}

}  // namespace kiv
