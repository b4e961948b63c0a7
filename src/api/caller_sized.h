// Structures whose size the caller sets (structSize, their first field): a library of a later
// version reads and writes only the caller's bytes, and zeroes what a newer caller's larger
// structure holds beyond the fields it knows. Internal to the library.
#pragma once

#include <cstdint>
#include <cstring>

namespace kiv {

// Whether the caller's structure holds at least every field of this version.
template <typename T>
bool CallerSizeHolds(const T* caller) {
  return caller != nullptr && caller->structSize >= sizeof(T);
}

// Writes filled into the caller's structure of caller->structSize bytes (at least sizeof(T)),
// structSize kept as the caller set it.
template <typename T>
void WriteCallerSized(T* caller, const T& filled) {
  const uint32_t size = caller->structSize;
  std::memcpy(caller, &filled, sizeof(T));
  if (size > sizeof(T))
    std::memset(reinterpret_cast<char*>(caller) + sizeof(T), 0, size - sizeof(T));
  caller->structSize = size;
}

}  // namespace kiv
