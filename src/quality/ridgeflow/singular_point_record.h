// The singular point record: the core, inverted core, left delta and right delta found by the
// singular point search, in full-scale pixels (x = column, y = row). A point is absent when either
// of its coordinates is 0.
#pragma once

#include <cstdint>

namespace kiv {

struct SingularPointRecord {
  int32_t coreX = 0;
  int32_t coreY = 0;
  int32_t reserved = 0;  // always 0
  int32_t invertedCoreX = 0;
  int32_t invertedCoreY = 0;
  int32_t leftDeltaX = 0;
  int32_t leftDeltaY = 0;
  int32_t rightDeltaX = 0;
  int32_t rightDeltaY = 0;
};
static_assert(sizeof(SingularPointRecord) == 9 * sizeof(int32_t), "nine ints, in field order");

}  // namespace kiv
