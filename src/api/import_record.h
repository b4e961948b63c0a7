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

// The most decoding one record may ask for, counted over all its WSQ views in pixels of the
// usual 9/7 filters (WsqDecodeCost: a pixel of longer filters counts more): 256 Mpixels, some
// 1.1 GB and a few seconds of one core at the most. Far above what a scanner of a four-finger
// slap at 1000 ppi writes (some 3200 x 3000 pixels a view); the export refuses a record beyond
// it, so every record the library writes is read back.
constexpr uint64_t kImportPixelBudget = uint64_t{256} << 20;

// Reads the record of length bytes into set: kOk and one entry per view, or the status of the
// first failure. The set is untouched when the record could not be read, else emptied; record
// and set must not be null (kBadArgument). fault may be null. Every WSQ view is measured and its
// frame checked before anything is decoded: a record whose views cost more than pixelBudget
// together (kRecordPixelBudget, at the view that goes beyond it) is refused before any image is
// allocated.
Status ImportRecord(const uint8_t* record, size_t length, ImportRawSet* set, ImportFault* fault,
                    uint64_t pixelBudget = kImportPixelBudget);

// The same for a record already parsed (set not null), so that a caller can read the views'
// headers as well.
Status ImportParsed(const CKivFIREx& parsed, ImportRawSet* set, ImportFault* fault,
                    uint64_t pixelBudget = kImportPixelBudget);

}  // namespace kiv
