// Which views a finger image record holds and where each lies: the one reading of a record's
// layout, shared by the import (record_reader.cpp), kivfir's info, import and export, and the
// readers of src/formats for the 2005 record and the ANSI record (the same layout behind a
// longer general header, RecordHeaderLayout). Reads only the caller's bytes, never past their
// length, and allocates nothing.
//
// Views follow each other from the end of the general header, each as long as its own length
// field says. How many there are: the views walked by those lengths, when they tile the record
// exactly, either up to the caller's length or, when the stored record length is shorter, up to
// that length (the bytes after it are not views). Other writers count views rather than fingers
// in the general header's byte 18, or give fingers different numbers of views; the tiling reads
// their records whole. When the views do not tile the record, the first view header's count of
// views serves for every finger (byte 18 x that count, any bytes after them ignored), as this
// library lays records out; an ANSI record then holds its byte 22's number of views, as its
// writers count them. A stored length beyond the caller's length marks a cut-off record,
// which is never tiled, so that a record cut at a view boundary is not taken for a shorter
// whole one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/record_format.h"
#include "support/status.h"

namespace kiv {

// Where the walk finds what it reads in a record's general header: its size (the first view
// follows it) and its byte 18, the count of fingers (or views), and what that count counts when
// the views do not tile the record. The stored record length is at kHeaderRecordLength in both
// layouts. The ANSI record's byte 22 counts views, as its writers write it.
struct RecordHeaderLayout {
  size_t generalHeaderSize;
  size_t fingerCount;
  bool countsViews;  // false: fingers, each with the first view's count of views
};
constexpr RecordHeaderLayout kIsoRecordHeader{kGeneralHeaderSize, kHeaderFingerCount, false};
constexpr RecordHeaderLayout kAnsiRecordHeader{kAnsiGeneralHeaderSize,
                                               kHeaderFingerCount + kAnsiHeaderShift, true};

// Which of the readings above gave the count.
enum class ViewCounting {
  kTiled,                // the views tile the record to the caller's length
  kTiledToStoredLength,  // they tile it to the shorter stored length; bytes follow it
  kByCount,              // they do not tile: byte 18 x the first view's count of views (the
                         // ANSI record: byte 22's views)
};

struct RecordViewCount {
  uint32_t views = 0;
  ViewCounting counting = ViewCounting::kTiled;
};

// Counts the views of the record of length bytes laid out as layout says, at most mostViews.
// kOk, kRecordTooShort (shorter than the general header), kRecordNoViewCount (fingers named but
// no first view header, or its count of views 0; never for a count of views) or
// kRecordTooManyViews (more than mostViews). *count is written in every case, its views 0 on
// failure.
Status CountRecordViews(const uint8_t* record, size_t length, const RecordHeaderLayout& layout,
                        uint32_t mostViews, RecordViewCount* count);

// The library's count: a 2005 record of at most kMostRecordViews views.
Status CountRecordViews(const uint8_t* record, size_t length, uint32_t* views);

// Whether the views from the end of the general header tile the record's length bytes exactly,
// one view at least (however many there are).
bool RecordViewsTile(const uint8_t* record, size_t length, const RecordHeaderLayout& layout);

// The view whose header starts at offset: kOk and its length (header and data, at least
// kViewHeaderSize) when the whole view lies within length; kRecordViewHeaderCut when its header
// does not, kRecordBadViewLength when its length is below the header's size or runs past length.
// The next view starts at offset + *viewLength.
Status MeasureRecordView(const uint8_t* record, size_t length, size_t offset, uint32_t* viewLength);

// The fields of a view header, in host order.
struct ViewHeaderFields {
  uint32_t length = 0;  // header and data
  uint8_t fingerPosition = 0;
  uint8_t countOfViews = 0;
  uint8_t viewNumber = 0;
  uint8_t quality = 0;
  uint8_t impressionType = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

// Reads the kViewHeaderSize bytes at viewHeader.
ViewHeaderFields ReadViewHeader(const uint8_t* viewHeader);

}  // namespace kiv
