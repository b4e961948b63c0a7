// Reading an input file whole, bounded: a path or "-" (standard input), opened once, so that a
// FIFO or a pipe is read once; a regular file larger than the limit is refused before reading,
// anything else (a pipe, a device such as /dev/zero) is read up to the limit and then refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

// The default read limit: far above any record or image (1 GiB).
constexpr uint64_t kDefaultReadLimit = uint64_t(1) << 30;

// On failure sets *error to a line naming the file and the cause.
bool ReadInput(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
               std::string* error);

// "standard input" for "-", the path otherwise: the name used in messages.
std::string InputName(const std::string& path);

}  // namespace kivfir
