// Folded difference of two direction planes, cell by cell: 0 where either code
// is flagged (bit 7); else d = |a - b|, 120 - d when d > 60, kept only when above 6.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

// Writes every cell of out (width x height); out may not alias a or b.
void DirectionDifference(uint8_t* out, const uint8_t* a, const uint8_t* b, int width, int height);

}  // namespace kiv
