// Rounding for stages that carve several parts out of one scratch block from the caller: each
// part's size is rounded up to a whole number of 64-byte cache lines, so that every part starts
// on a line of its own when the block does.
#pragma once

#include <cstddef>

namespace kiv {

inline size_t AlignUp(size_t n) { return (n + 63) & ~size_t(63); }

}  // namespace kiv
