// The reading of a record's layout (see record_views.h): the tiling rule, both readings of the
// general header's byte 18, and the step from one view to the next by its length field.
#include "record/record_views.h"

#include "support/byte_order.h"

namespace kiv {
namespace {

// Number of views that tile record[start, end) exactly, or -1 when they do not. Stops counting
// at limit + 1.
int64_t CountTilingViews(const uint8_t* record, size_t start, size_t end, uint32_t limit) {
  size_t offset = start;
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

Status CountRecordViews(const uint8_t* record, size_t length, const RecordHeaderLayout& layout,
                        uint32_t mostViews, RecordViewCount* count) {
  *count = RecordViewCount{};
  const size_t start = layout.generalHeaderSize;
  if (length < start) return kRecordTooShort;
  const uint8_t fingers = record[layout.fingerCount];
  const uint64_t stored = ReadBigEndian48(record + kHeaderRecordLength);
  int64_t tiled = -1;
  if (stored <= length) {
    tiled = CountTilingViews(record, start, length, mostViews);
    if (tiled < 0 && stored >= start && stored < length) {
      tiled = CountTilingViews(record, start, static_cast<size_t>(stored), mostViews);
      count->counting = ViewCounting::kTiledToStoredLength;
    }
  }
  // A record that names fingers but holds no view at all is read the other way, and fails.
  if (tiled == 0 && fingers != 0) tiled = -1;
  if (tiled >= 0) {
    if (tiled > int64_t{mostViews}) return kRecordTooManyViews;
    count->views = static_cast<uint32_t>(tiled);
    return kOk;
  }
  count->counting = ViewCounting::kByCount;
  if (fingers == 0) return kOk;
  if (layout.countsViews) {
    if (fingers > mostViews) return kRecordTooManyViews;
    count->views = fingers;
    return kOk;
  }
  // Fingers times the first view's count of views; a count of 0 would read no view of a record
  // that has some, so it is malformed.
  if (length < start + kViewHeaderSize) return kRecordNoViewCount;
  const uint8_t perFinger = record[start + kViewCountOfViews];
  if (perFinger == 0) return kRecordNoViewCount;
  const uint32_t byFingers = uint32_t{fingers} * perFinger;
  if (byFingers > mostViews) return kRecordTooManyViews;
  count->views = byFingers;
  return kOk;
}

Status CountRecordViews(const uint8_t* record, size_t length, uint32_t* views) {
  RecordViewCount count;
  const Status status =
      CountRecordViews(record, length, kIsoRecordHeader, kMostRecordViews, &count);
  *views = count.views;
  return status;
}

bool RecordViewsTile(const uint8_t* record, size_t length, const RecordHeaderLayout& layout) {
  if (length <= layout.generalHeaderSize) return false;
  return CountTilingViews(record, layout.generalHeaderSize, length, UINT32_MAX) > 0;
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
