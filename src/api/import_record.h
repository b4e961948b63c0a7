// The import behind VeltAPI_ImportISOToRaw and KivFp_ImportRecord: a finger image record back
// into raw images, with the reason of a failure and the view at fault. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KivExportRawToISO.h"
#include "record/kiv_fir_ex.h"
#include "support/status.h"

namespace kiv {

// Where a failed import failed: the 1-based view at fault (0 when the fault is the record's as a
// whole) of the views the record was read to have (0 when not even that was known).
struct ImportFault {
  uint32_t view = 0;
  uint32_t views = 0;
};

// Reads the record of length bytes into set: kOk and one entry per view, or the status of the
// first failure. The set is untouched when the record could not be read, else emptied; record
// and set must not be null (kBadArgument). fault may be null.
Status ImportRecord(const uint8_t* record, size_t length, ImportRawSet* set, ImportFault* fault);

// The same for a record already parsed (set not null), so that a caller can read the views'
// headers as well.
Status ImportParsed(const CKivFIREx& parsed, ImportRawSet* set, ImportFault* fault);

}  // namespace kiv
