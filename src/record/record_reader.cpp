// Reading a record buffer into the record object. Lenient about the header (format identifier,
// version, stored record length and compression code are taken as they stand), strict about
// memory: only the caller's length bounds the walk over the views.
#include <cstring>

#include "record/kiv_fir_ex.h"
#include "support/allocation.h"

namespace kiv {

int32_t CKivFIREx::Parse(const uint8_t* source, size_t length) {
  if (source == nullptr) return kRecordBadArgument;
  // A buffer too short for the general header is malformed; the object stays as it was.
  if (length < kGeneralHeaderSize) return kRecordBadArgument;
  ReleaseViews();
  std::memcpy(header, source, kGeneralHeaderSize);
  totalLength = static_cast<int64_t>(length);

  const uint8_t fingers = FingerCount();
  if (fingers == 0) {
    viewsPerFinger = 0;
    viewCount = 0;
    views = AllocateZeroedArray<ViewSlot>(0);
    return views == nullptr ? kRecordNoMemory : kRecordOk;
  }

  if (length < kGeneralHeaderSize + kViewHeaderSize) {
    viewsPerFinger = 0;
    viewCount = 0;
    return kRecordBadArgument;
  }
  // The first view's count of views serves for every finger.
  viewsPerFinger = source[kGeneralHeaderSize + kViewCountOfViews];
  viewCount = SlotCount();
  views = AllocateZeroedArray<ViewSlot>(viewCount);
  if (views == nullptr) return kRecordNoMemory;

  uint64_t offset = kGeneralHeaderSize;
  for (uint32_t i = 0; i < viewCount; ++i) {
    if (offset + kViewHeaderSize > length) return kRecordBadArgument;
    ViewSlot& view = views[i];
    std::memcpy(view.viewHeader, source + offset, kViewHeaderSize);
    const uint32_t viewLength = ReadBigEndian32(view.viewHeader + kViewLength);
    if (viewLength < kViewHeaderSize || offset + viewLength > length) return kRecordBadArgument;
    const size_t dataLength = viewLength - kViewHeaderSize;
    view.data = static_cast<uint8_t*>(Allocate(dataLength));
    if (view.data == nullptr) return kRecordNoMemory;
    std::memcpy(view.data, source + offset + kViewHeaderSize, dataLength);
    offset += viewLength;
  }
  return kRecordOk;
}

}  // namespace kiv
