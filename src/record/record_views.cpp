// The reading of a record's layout (see record_views.h): the tiling rule, both readings of the
// general header's byte 18, and the step from one view to the next by its length field.
#include "record/record_views.h"

#include "support/byte_order.h"

namespace kiv {
namespace {

// Number of views that tile record[kGeneralHeaderSize, end) exactly, or -1 when they do not.
// Stops counting at limit + 1.
int64_t CountTilingViews(const uint8_t* record, size_t end, uint32_t limit) {
  size_t offset = kGeneralHeaderSize;
  int64_t count = 0;
  while (offset < end) {
    uint32_t viewLength = 0;
    if (MeasureRecordView(record, end, offset, &viewLength) != kOk) return -1;
    offset += viewLength;
    if (++count > int64_t{limit}) return count;
  }
  return offset == end ? count : -1;
}

}  // namespace

Status MeasureRecordView(const uint8_t* record, size_t length, size_t offset,
                         uint32_t* viewLength) {
  if (offset > length || length - offset < kViewHeaderSize) return kRecordViewHeaderCut;
  const uint32_t stored = ReadBigEndian32(record + offset + kViewLength);
  if (stored < kViewHeaderSize || stored > length - offset) return kRecordBadViewLength;
  *viewLength = stored;
  return kOk;
}

Status CountRecordViews(const uint8_t* record, size_t length, uint32_t* views) {
  *views = 0;
  if (length < kGeneralHeaderSize) return kRecordTooShort;
  const uint8_t fingers = record[kHeaderFingerCount];
  const uint64_t stored = ReadBigEndian48(record + kHeaderRecordLength);
  int64_t tiled = -1;
  if (stored <= length) {
    tiled = CountTilingViews(record, length, kMostRecordViews);
    if (tiled < 0 && stored >= kGeneralHeaderSize && stored < length) {
      tiled = CountTilingViews(record, static_cast<size_t>(stored), kMostRecordViews);
    }
  }
  // A record that names fingers but holds no view at all is read the other way, and fails.
  if (tiled == 0 && fingers != 0) tiled = -1;
  if (tiled >= 0) {
    if (tiled > int64_t{kMostRecordViews}) return kRecordTooManyViews;
    *views = static_cast<uint32_t>(tiled);
    return kOk;
  }
  if (fingers == 0) return kOk;
  // Fingers times the first view's count of views; a count of 0 would read no view of a record
  // that has some, so it is malformed.
  if (length < kGeneralHeaderSize + kViewHeaderSize) return kRecordNoViewCount;
  const uint8_t perFinger = record[kGeneralHeaderSize + kViewCountOfViews];
  if (perFinger == 0) return kRecordNoViewCount;
  const uint32_t byFingers = uint32_t{fingers} * perFinger;
  if (byFingers > kMostRecordViews) return kRecordTooManyViews;
  *views = byFingers;
  return kOk;
}

ViewHeaderFields ReadViewHeader(const uint8_t* viewHeader) {
  ViewHeaderFields fields;
  fields.length = ReadBigEndian32(viewHeader + kViewLength);
  fields.fingerPosition = viewHeader[kViewFingerPosition];
  fields.countOfViews = viewHeader[kViewCountOfViews];
  fields.viewNumber = viewHeader[kViewNumber];
  fields.quality = viewHeader[kViewQuality];
  fields.impressionType = viewHeader[kViewImpressionType];
  fields.width = ReadBigEndian16(viewHeader + kViewWidth);
  fields.height = ReadBigEndian16(viewHeader + kViewHeight);
  return fields;
}

}  // namespace kiv
