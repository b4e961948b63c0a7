// Releasing what the export and the import handed out: a record buffer, or an imported set's
// images and array. Both accept null, and an already emptied set.
#include "KivExportRawToISO.h"
#include "support/allocation.h"

extern "C" KIV_API void VeltAPI_FreeExportISOData(uint8_t* record) { kiv::Release(record); }

extern "C" KIV_API void VeltAPI_FreeImportRawSet(ImportRawSet* set) {
  if (set != nullptr) kiv::ReleaseOwningArray(set->images, set->count, &ImportRawImage::pixels);
}
