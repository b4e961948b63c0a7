// Conformance check of a finger image record (ISO/IEC 19794-4:2005): the general header, every
// view header, every view's image data and the layout of the views, from the record's bytes
// alone. A pure function: it reads the bytes it is given, writes nothing and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

// An error breaks a rule; a warning is a doubtful value; a note tells a reader what it must
// know of a record that conforms (which reading of byte 18 its views fit).
enum class Severity { kError, kWarning, kNote };

// One broken rule at one place of the record.
struct Finding {
  Severity severity = Severity::kError;
  std::string rule;     // the rule's short name, e.g. "acquisition-level", "image-size"
  uint32_t view = 0;    // 0: the general header; else the view's number in record order, from 1
  std::string field;    // the field, e.g. "record length", "quality", "image data"
  size_t offset = 0;    // the field's first byte in the record
  std::string message;  // what is wrong, with the values found
};

struct CheckOptions {
  // Views whose decoding would hold more bytes than this are not decoded (a warning says so):
  // width x height for WSQ and PNG, x components x bytes per sample as the JPEG and JPEG 2000
  // decoders hold them (decode_compressed_view.h).
  uint64_t pixelBudget = uint64_t{256} << 20;
};

// How the views fit the general header's byte 18.
enum class Layout {
  kFingersTimesViews,  // F fingers of V views each (the first view's count of views), F x V
  kViewsInAll,         // byte 18 counts the views themselves (differs from the above for V > 1)
  kNeither,            // the views fit neither reading
  kUnknown,            // the views could not be walked to the end of the record
};

struct RecordCheck {
  std::vector<Finding> findings;
  Layout layout = Layout::kUnknown;
  uint32_t fingers = 0;         // byte 18
  uint32_t viewsPerFinger = 0;  // count of views of the first view
  uint32_t views = 0;           // views walked from the first to the end of the record
  uint32_t compression = 0;     // byte 29

  size_t Count(Severity severity) const;
};

// Every rule the check applies, by name, with a line on what it asks.
struct CheckRule {
  const char* name;
  const char* text;
};
const std::vector<CheckRule>& CheckRules();

RecordCheck CheckRecord(const uint8_t* record, size_t length, const CheckOptions& options = {});

// The finger positions the record format defines: 0 to 10, 13 to 15 and 20 to 36.
bool IsStandardFingerPosition(uint32_t code);
constexpr const char* kStandardFingerPositions = "0 to 10, 13 to 15 or 20 to 36";

// "general header record length" or "view 2 quality": where a finding is.
std::string FindingLocation(const Finding& finding);
const char* SeverityName(Severity severity);
// "1 finger x 2 views", "3 views in all", ...: the layout in words.
std::string LayoutText(const RecordCheck& check);
// The compression codes of the general header, named: the short name ("uncompressed",
// "unknown compression") reads in a sentence, the full one ("uncompressed, no bit packing",
// "unknown") in a field listing.
const char* CompressionText(uint32_t code);
const char* CompressionFullName(uint32_t code);

}  // namespace kivfir
