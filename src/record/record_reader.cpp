// Reading a record buffer into the record object. Lenient about the header (format identifier,
// version, compression code and number of fingers are taken as they stand), strict about memory:
// only the caller's length bounds the walk over the views. Which views there are and where they
// lie is record_views.h's reading.
//
// A failure names its cause (a record shorter than its general header, no number of views, a
// view header cut off, a view length out of range) and, for a fault of one view, viewAtFault is
// that view's 1-based index among the views the record was read to have.
#include <cstring>

#include "record/kiv_fir_ex.h"
#include "record/record_views.h"
#include "support/allocation.h"

namespace kiv {

Status CKivFIREx::Parse(const uint8_t* source, size_t length) {
  viewAtFault = 0;
  if (source == nullptr) return kBadArgument;
  // A buffer too short for the general header is malformed; the object stays as it was.
  if (length < kGeneralHeaderSize) return kRecordTooShort;
  ReleaseViews();
  std::memcpy(header, source, kGeneralHeaderSize);
  totalLength = static_cast<int64_t>(length);
  viewsPerFinger = 0;
  viewCount = 0;
  slotCount = 0;
  if (FingerCount() != 0 && length >= kGeneralHeaderSize + kViewHeaderSize) {
    viewsPerFinger = source[kGeneralHeaderSize + kViewCountOfViews];
  }

  uint32_t slots = 0;
  const Status counted = CountRecordViews(source, length, &slots);
  if (counted != kOk) return counted;
  views = AllocateZeroedArray<ViewSlot>(slots);
  if (views == nullptr) return kNoMemory;
  slotCount = slots;
  viewCount = slots;

  size_t offset = kGeneralHeaderSize;
  for (uint32_t i = 0; i < slots; ++i) {
    viewAtFault = i + 1;
    uint32_t viewLength = 0;
    const Status measured = MeasureRecordView(source, length, offset, &viewLength);
    if (measured != kOk) return measured;
    ViewSlot& view = views[i];
    std::memcpy(view.viewHeader, source + offset, kViewHeaderSize);
    const size_t dataLength = viewLength - kViewHeaderSize;
    view.data = static_cast<uint8_t*>(Allocate(dataLength));
    if (view.data == nullptr) return kNoMemory;
    std::memcpy(view.data, source + offset + kViewHeaderSize, dataLength);
    offset += viewLength;
  }
  viewAtFault = 0;
  return kOk;
}

}  // namespace kiv
