// Reading a record buffer into the record object. Lenient about the header (format identifier,
// version, compression code and number of fingers are taken as they stand), strict about memory:
// only the caller's length bounds the walk over the views.
//
// Which views there are: the views walked from the end of the general header by their own
// length fields, when they tile the record exactly, either up to the caller's length or, when
// the stored record length is shorter, up to that length (the bytes after it are not views).
// Other writers count views rather than fingers in the general header, or give fingers
// different numbers of views; the tiling reads their records whole. When the views do not tile
// the record, the first view header's count of views serves for every finger (fingers x views
// views, any bytes after them ignored), as our own writer lays records out. A stored length
// beyond the caller's length marks a cut-off record, which is never tiled, so that a record cut
// at a view boundary is not taken for a shorter whole one.
//
// A failure names its cause (a record shorter than its general header, no number of views, a
// view header cut off, a view length out of range) and, for a fault of one view, viewAtFault is
// that view's 1-based index among the views the record was read to have.
#include <cstring>

#include "record/kiv_fir_ex.h"
#include "support/allocation.h"

namespace kiv {
namespace {

// Number of views that tile source[kGeneralHeaderSize, end) exactly, or -1 when they do not.
// Stops counting at limit + 1.
int64_t CountTilingViews(const uint8_t* source, size_t end, uint32_t limit) {
  uint64_t offset = kGeneralHeaderSize;
  int64_t count = 0;
  while (offset < end) {
    if (offset + kViewHeaderSize > end) return -1;
    const uint32_t viewLength = ReadBigEndian32(source + offset + kViewLength);
    if (viewLength < kViewHeaderSize || offset + viewLength > end) return -1;
    offset += viewLength;
    if (++count > int64_t{limit}) return count;
  }
  return offset == end ? count : -1;
}

}  // namespace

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

  const uint8_t fingers = FingerCount();
  if (fingers != 0 && length >= kGeneralHeaderSize + kViewHeaderSize) {
    viewsPerFinger = source[kGeneralHeaderSize + kViewCountOfViews];
  }
  const uint64_t stored = ReadBigEndian48(header + kHeaderRecordLength);
  int64_t tiled = -1;
  if (stored <= length) {
    tiled = CountTilingViews(source, length, kMostRecordViews);
    if (tiled < 0 && stored >= kGeneralHeaderSize && stored < length) {
      tiled = CountTilingViews(source, static_cast<size_t>(stored), kMostRecordViews);
    }
  }
  // A record that names fingers but holds no view at all is read the old way, and fails.
  if (tiled == 0 && fingers != 0) tiled = -1;

  uint32_t slots = 0;
  if (tiled >= 0) {
    if (tiled > int64_t{kMostRecordViews}) return kRecordTooManyViews;
    slots = static_cast<uint32_t>(tiled);
  } else if (fingers == 0) {
    slots = 0;
  } else {
    // Fingers times the first view's count of views; a count of 0 would read no view of a
    // record that has some, so it is malformed.
    if (length < kGeneralHeaderSize + kViewHeaderSize || viewsPerFinger == 0) {
      return kRecordNoViewCount;
    }
    slots = uint32_t{fingers} * viewsPerFinger;
    if (slots > kMostRecordViews) return kRecordTooManyViews;
  }

  views = AllocateZeroedArray<ViewSlot>(slots);
  if (views == nullptr) return kNoMemory;
  slotCount = slots;
  viewCount = slots;

  uint64_t offset = kGeneralHeaderSize;
  for (uint32_t i = 0; i < slots; ++i) {
    viewAtFault = i + 1;
    if (offset + kViewHeaderSize > length) return kRecordViewHeaderCut;
    ViewSlot& view = views[i];
    std::memcpy(view.viewHeader, source + offset, kViewHeaderSize);
    const uint32_t viewLength = ReadBigEndian32(view.viewHeader + kViewLength);
    if (viewLength < kViewHeaderSize || offset + viewLength > length) {
      return kRecordBadViewLength;
    }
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
