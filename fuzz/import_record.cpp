// Fuzzes the import with arbitrary record bytes: it must answer 0 or 4, leave the set either
// filled, untouched or empty as documented, and keep nothing allocated once the set is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "KivExportRawToISO.h"
#include "support/allocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  ImportRawImage* const sentinel = reinterpret_cast<ImportRawImage*>(uintptr_t{0x40});
  const long before = kiv::LiveAllocations();
  ImportRawSet set;
  set.count = 201;
  set.images = sentinel;
  const int32_t code = VeltAPI_ImportISOToRaw(data, static_cast<uint32_t>(size), &set);
  if (code == kResultOk) {
    if (set.images == nullptr || set.images == sentinel) std::abort();
    // Touch every image so that a wrong length shows up as an out-of-bounds read.
    unsigned sum = 0;
    for (unsigned i = 0; i < set.count; ++i) {
      const ImportRawImage& image = set.images[i];
      if (image.length != 0 && image.pixels != nullptr) {
        sum += image.pixels[0] + image.pixels[image.length - 1];
      }
    }
    (void)sum;
    VeltAPI_FreeImportRawSet(&set);
  } else if (code == kResultFailed) {
    const bool untouched = set.count == 201 && set.images == sentinel;
    const bool empty = set.count == 0 && set.images == nullptr;
    if (!untouched && !empty) std::abort();
  } else {
    std::abort();
  }
  if (kiv::LiveAllocations() != before) std::abort();
  return 0;
}
