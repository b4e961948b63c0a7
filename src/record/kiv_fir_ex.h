// The in-memory finger image record (ISO/IEC 19794-4:2005, "FIR" / "010"): the 32-byte general
// header in record form, one ViewSlot per view with its 14-byte view header and owned image data,
// the views per finger, the running record length and the count of views added. Every export and
// import call owns one of these for the duration of the call; all its memory comes from the
// library's allocation point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/record_format.h"
#include "support/byte_order.h"
#include "support/status.h"

namespace kiv {

// The record operations return statuses (support/status.h); the format's sizes and offsets are
// in record/record_format.h.

// One view: its header in record form (big-endian) and its image data, (view length - 14) bytes,
// or null while the view is empty; the data is the record's own unless borrowed.
struct ViewSlot {
  uint8_t viewHeader[kViewHeaderSize];
  uint8_t* data;
  bool borrowed;
};

// Bytes of image data in a filled view: its stored view length less the view header.
inline size_t ViewDataLength(const ViewSlot& view) {
  return ReadBigEndian32(view.viewHeader + kViewLength) - kViewHeaderSize;
}

class CKivFIREx {
 public:
  CKivFIREx() = default;
  virtual ~CKivFIREx();
  CKivFIREx(const CKivFIREx&) = delete;
  CKivFIREx& operator=(const CKivFIREx&) = delete;

  // Starts a record of fingers x viewsPerFinger empty view slots and writes the identifying
  // header fields. kOk, kBadArgument (a count of 0) or kNoMemory.
  Status Init(uint8_t fingers, uint8_t viewsPerFinger);
  // Writes the fixed capture values and the compression code (0 to 5). kOk, kBadArgument or
  // kRecordNotInitialised.
  Status SetDefaults(uint8_t compression);
  // Fills one view slot with a copy of length bytes of data, or with borrow with data itself,
  // which must then stay unchanged while the record lives (an export's raw pixels, which the
  // caller holds for the whole call). kOk, kBadArgument, kRecordNotInitialised or kNoMemory.
  Status AddView(uint8_t slot, uint16_t height, uint8_t fingerPosition, uint8_t viewNumber,
                 uint8_t quality, uint8_t impressionType, uint16_t width, uint32_t length,
                 const uint8_t* data, bool borrow = false);
  // Writes the whole record, exactly totalLength bytes, into destination. kOk, kBadArgument,
  // kRecordNotInitialised or kRecordViewCountMismatch.
  Status Serialize(uint8_t* destination) const;
  // Reads a record buffer of length bytes; never reads past length. kOk, kBadArgument (null),
  // kNoMemory, kRecordTooManyViews or a malformed record's status (kRecordTooShort,
  // kRecordNoViewCount, kRecordViewHeaderCut, kRecordBadViewLength), with viewAtFault set for
  // the last two. Which views it reads is described in record_reader.cpp.
  Status Parse(const uint8_t* source, size_t length);
  // Releases every view's data and the slot array.
  void ReleaseViews();

  uint8_t FingerCount() const { return header[kHeaderFingerCount]; }
  uint8_t Compression() const { return header[kHeaderCompression]; }
  // The number of slots in views: F x V after Init, the views read after Parse.
  uint32_t SlotCount() const { return slotCount; }

  // The record's state. Only the operations above change it.
  uint8_t header[kGeneralHeaderSize] = {};
  ViewSlot* views = nullptr;
  uint8_t viewsPerFinger = 0;
  uint32_t slotCount = 0;
  int64_t totalLength = 0;
  uint32_t viewCount = 0;
  // After a failed Parse: the 1-based index of the view at fault (SlotCount() views), or 0 when
  // the fault is the record's as a whole.
  uint32_t viewAtFault = 0;
};

}  // namespace kiv
