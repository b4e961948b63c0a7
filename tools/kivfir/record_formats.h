// kivfir's side of the record formats of src/formats (ISO/IEC 19794-4:2005 and 2011,
// ANSI/INCITS 381-2004, ANSI/NIST-ITL): the options that fill what a target format needs and the
// source lacks, writing a record in a target format with its warnings, decoding a view's image
// (raw, WSQ, PNG, JPEG, JPEG 2000) and the hooks of `info`, `check` and `import` for records of
// every format.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "check_record.h"
#include "formats/finger_record.h"
#include "image_io.h"

namespace kivfir {

// The target options as given on the command line (parsed by FormatWriteOptions).
struct FormatArgs {
  std::string productId;    // OWNER:TYPE in hex
  std::string captureTime;  // YYYY-MM-DD[THH:MM:SS[.mmm]], or "unknown"
  int deviceTechnology = 0;
  std::string deviceVendor;      // hex
  std::string qualityVendor;     // hex
  std::string qualityAlgorithm;  // hex
  std::string transactionType, destination, origin, control, date;
};

// --to and the other target choices: --format for export, --to for convert.
void AddFormatWriteOptions(CLI::App* command, FormatArgs* args);
// The options for the writers; a malformed value is a usage error.
kiv::formats::WriteOptions FormatWriteOptions(const FormatArgs& args);

// The record in the target format. Each warning is printed naming `output`; errors fail the
// command, all of them named.
std::vector<uint8_t> WriteInFormat(const kiv::formats::FingerRecord& record,
                                   kiv::formats::Format target,
                                   const kiv::formats::WriteOptions& options,
                                   const std::string& output);

// "view 2 quality: message" (no view for the record's own fields).
std::string FormatFindingText(const kiv::formats::Finding& finding);

// The view's image as 8-bit grey: raw 8-bit data as it stands, WSQ, PNG, JPEG and JPEG 2000
// decoded (within the pixel budget). False with a reason otherwise.
bool DecodeViewImage(const kiv::formats::FingerView& view, uint64_t pixelBudget, Image* image,
                     std::string* reason);

// One record's decoding budget, counted over all its views as the library's import counts a
// record (--max-pixels; kiv::WsqDecodeCost: WSQ pixels, a pixel of filters longer than 9/7
// counting ceil(taps / 16) times), so that a record of many views cannot take the whole budget
// once per view. Every WSQ view's frame is measured before any view is decoded; a view of the
// other codecs (PNG, JPEG, JPEG 2000) is decoded within what the WSQ views and the views before
// it leave, and its pixels are taken from it; raw views are copied as stored and count nothing,
// as in the import.
struct RecordBudget {
  uint64_t whole = 0;  // the record's budget
  uint64_t left = 0;   // what the views of the other codecs not yet decoded may still take
};
// The budget of a record of these views: false, with the refusal ("view 3 of 3: the record's
// WSQ views decode to more than the pixel budget of 400000 (see --max-pixels)"), when its WSQ
// views together go beyond pixelBudget.
bool PlanRecordBudget(const std::vector<kiv::formats::FingerView>& views, uint64_t pixelBudget,
                      RecordBudget* budget, std::string* refusal);
// DecodeViewImage within what the record's budget leaves; what the view decodes to is taken
// from it.
bool DecodeRecordView(const kiv::formats::FingerView& view, RecordBudget* budget, Image* image,
                      std::string* reason);

// `kivfir info` of a record of any format: the header fields by name, as text or as one JSON
// object. Fails (the command) when the record does not read.
void PrintRecordInfo(const std::vector<uint8_t>& bytes, const std::string& name, bool json);

// `kivfir import` of a record of a format other than the library's: each view's image and finger
// position, in record order, all within one RecordBudget of pixelBudget. Fails (the command)
// naming the view that does not decode, or the view beyond the record's budget.
struct RecordViewImage {
  Image image;
  uint8_t finger = 0;
};
std::vector<RecordViewImage> DecodeRecordViews(const std::vector<uint8_t>& bytes,
                                               const std::string& name, uint64_t pixelBudget);

// `kivfir check` of a record of any format: the findings of its format's rules and of each
// view's image data, and what the summary line says before its counts ("ISO/IEC 19794-4:2005
// finger image record, 1 finger x 1 view, uncompressed").
struct FormatCheck {
  kiv::formats::Format format = kiv::formats::Format::kUnknown;
  RecordCheck check;
  std::string description;
};
FormatCheck CheckAnyFormat(const uint8_t* bytes, size_t length, const CheckOptions& options);

}  // namespace kivfir
