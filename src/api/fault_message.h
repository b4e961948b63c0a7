// The words of a failure that names an item: "view 2 of 3: WSQ stream has no end marker", or the
// status's text alone when no one item is at fault. Internal to the library; kivfir's messages
// use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/status.h"

namespace kiv {

// Writes the message into text (size bytes, cut short to fit); item is "view" or "image",
// index the 1-based item at fault (0: none), count the items (0: not known).
inline void FormatFault(char* text, size_t size, const char* item, uint32_t index, uint32_t count,
                        Status status) {
  if (index != 0 && count != 0) {
    std::snprintf(text, size, "%s %u of %u: %s", item, unsigned(index), unsigned(count),
                  StatusName(status));
  } else if (index != 0) {
    std::snprintf(text, size, "%s %u: %s", item, unsigned(index), StatusName(status));
  } else {
    std::snprintf(text, size, "%s", StatusName(status));
  }
}

}  // namespace kiv
