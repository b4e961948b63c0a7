// The outcomes of the library's internal operations: one vocabulary for the record, the quality
// estimator and the WSQ codec with its adapter, carried unchanged up to the exported functions.
// kOk is 0 and every failure is negative, so "status != kOk" and "status < 0" both mean a
// failure. The five-function library turns a status into its own three results in one place
// (api/result_of_status.h); the fingerprint library hands it to its caller as it stands, with the
// same numbers (include/KivFingerprint.h).
//
// Every status has one row in kStatusRows below (its value, a key and its text), and the values
// of each area run without gaps from the area's first value down to its end marker. A new status
// goes just before its area's end marker, with its row: status.cpp refuses to compile while an
// area's values and its rows disagree, and the status test walks the rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

enum Status : int32_t {
  kOk = 0,

  // Arguments and resources, from -1.
  kBadArgument = -1,      // a null pointer or a value out of range
  kNoMemory = -2,         // an allocation failed
  kUnsupportedSize = -3,  // an image size the operation does not take (not positive, too large)
  kGeneralEnd = -4,

  // The image and its rating, from -100.
  kImageTooSmall = -100,         // below the estimator's smallest size
  kImageScoreOutOfRange = -101,  // a score outside 1..100, which no view can hold
  kImageEnd = -102,

  // The WSQ codec and its adapter, from -200.
  kWsqNoStartOfImage = -200,
  kWsqNoEndOfImage = -201,  // no end-of-image marker within the view
  kWsqTruncated = -202,
  kWsqBadMarker = -203,
  kWsqBadSegmentLength = -204,
  kWsqBadTable = -205,
  kWsqMissingTable = -206,
  kWsqBadCode = -207,
  kWsqBadCoefficientCount = -208,
  kWsqImplausibleFrame = -209,  // a frame far larger than its stream could describe
  kWsqFrameTooLarge = -210,     // a frame beyond the caller's pixel limit
  kWsqStreamTooLong = -211,     // an encoded stream longer than the image (images of a few
                                // hundred pixels: the tables alone take about 500 bytes)
  kWsqImageTooSmall = -212,     // a side below the codec's smallest, 17 pixels
  kWsqNotReadBack = -213,       // an encoded stream that the import would not find whole again
  kWsqEnd = -214,

  // The record, from -300.
  kRecordNotInitialised = -300,     // no fingers in the header or no views per finger
  kRecordViewCountMismatch = -301,  // serializing before every view was added
  kRecordTooManyViews = -302,       // a record of more views than a set can hold
  kRecordTooShort = -303,           // fewer bytes than the general header
  kRecordNoViewCount = -304,        // fingers named, but no view header gives views per finger
  kRecordViewHeaderCut = -305,      // a view header cut off by the record's end
  kRecordBadViewLength = -306,      // a view length below the view header or past the end
  kRecordTooLong = -307,            // a record beyond the 32-bit length of the interface
  kRecordPixelBudget = -308,        // views that decode to more pixels than one record may
  kRecordEnd = -309,
  // The record formats (src/formats), from -400.
  kFormatUnknownRecord = -400,  // bytes of none of the four record formats
  kFormatUnreadable = -401,     // a record that does not read in its format
  kFormatRefused = -402,        // a value the target format forbids
  kFormatEnd = -403,
};

// One row of the status list: the value, a key (lower case with underscores, the public
// enumerator's name without its prefix) and the text that StatusName gives.
struct StatusRow {
  Status value;
  const char* key;
  const char* text;
};

inline constexpr StatusRow kStatusRows[] = {
    {kOk, "ok", "ok"},
    {kBadArgument, "bad_argument", "bad argument"},
    {kNoMemory, "no_memory", "no memory"},
    {kUnsupportedSize, "unsupported_size", "unsupported image size"},
    {kImageTooSmall, "image_too_small", "image smaller than the estimator rates"},
    {kImageScoreOutOfRange, "image_score_out_of_range", "image scored outside 1..100"},
    {kWsqNoStartOfImage, "wsq_no_start_marker", "WSQ stream has no start marker"},
    {kWsqNoEndOfImage, "wsq_no_end_marker", "WSQ stream has no end marker"},
    {kWsqTruncated, "wsq_truncated", "WSQ stream truncated"},
    {kWsqBadMarker, "wsq_bad_marker", "WSQ marker out of place"},
    {kWsqBadSegmentLength, "wsq_bad_segment_length", "WSQ segment of a wrong length"},
    {kWsqBadTable, "wsq_bad_table", "WSQ table out of range"},
    {kWsqMissingTable, "wsq_missing_table", "WSQ table missing"},
    {kWsqBadCode, "wsq_bad_code", "WSQ Huffman code not in its table"},
    {kWsqBadCoefficientCount, "wsq_bad_coefficient_count",
     "WSQ block with a wrong coefficient count"},
    {kWsqImplausibleFrame, "wsq_implausible_frame", "WSQ frame implausible for the stream"},
    {kWsqFrameTooLarge, "wsq_frame_too_large", "WSQ frame too large"},
    {kWsqStreamTooLong, "wsq_stream_too_long",
     "image too small for WSQ: its stream would be longer than the image"},
    {kWsqImageTooSmall, "wsq_image_too_small", "image side below 17 pixels, too small for WSQ"},
    {kWsqNotReadBack, "wsq_not_read_back", "WSQ stream the import would not read back"},
    {kRecordNotInitialised, "record_not_initialised", "record without fingers or views"},
    {kRecordViewCountMismatch, "record_view_count_mismatch", "record with views missing"},
    {kRecordTooManyViews, "record_too_many_views", "record of too many views"},
    {kRecordTooShort, "record_too_short", "record shorter than its general header"},
    {kRecordNoViewCount, "record_no_view_count", "record names fingers but no number of views"},
    {kRecordViewHeaderCut, "record_view_header_cut", "view header cut off by the record's end"},
    {kRecordBadViewLength, "record_bad_view_length", "view length out of range"},
    {kRecordTooLong, "record_too_long", "record longer than 4 GiB"},
    {kRecordPixelBudget, "record_pixel_budget", "record decodes to more pixels than allowed"},
    {kFormatUnknownRecord, "format_unknown_record", "not a record of a known format"},
    {kFormatUnreadable, "format_unreadable", "record that does not read in its format"},
    {kFormatRefused, "format_refused", "value the target format forbids"},
};

// The status's text ("ok", "no memory", ...); "unknown status" for other values.
const char* StatusName(int32_t status);
// The status's key ("ok", "no_memory", ...); "unknown" for other values.
const char* StatusKey(int32_t status);

}  // namespace kiv
