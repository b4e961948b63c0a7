// Checks a finger image record's bytes: the general header's fields, then the views walked by
// their lengths from byte 32 to the end of the record (each view header's fields and, through
// check_image_data, its image data), the numbering of the views within each finger, and which
// reading of the general header's byte 18 the views fit: F fingers of V views (V from the first
// view's count of views, as this library writes) or F views in all. Reads only the given bytes.
//
// The checker reads the record on its own, with its own sizes, offsets and byte-order reader,
// and shares nothing with the library's reading (record/record_views.h) on purpose: a checker
// that shared the reader it checks would agree with its faults.
#include "check_record.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "check_image_data.h"

namespace kivfir {
namespace {

constexpr size_t kGeneralHeader = 32;
constexpr size_t kViewHeader = 14;
constexpr uint32_t kMaxPpi = 1000;
constexpr uint32_t kMaxPpcm = 393;  // 393 ppcm = 998 ppi; 394 ppcm is above 1000 ppi

uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) s += ' ';
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

std::string Plural(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

struct Checker {
  const uint8_t* record;
  size_t length;
  const CheckOptions& options;
  RecordCheck result;

  void Add(Severity severity, const char* rule, uint32_t view, const char* field, size_t offset,
           const std::string& message) {
    Finding f;
    f.severity = severity;
    f.rule = rule;
    f.view = view;
    f.field = field;
    f.offset = offset;
    f.message = message;
    result.findings.push_back(f);
  }
  void Error(const char* rule, uint32_t view, const char* field, size_t offset,
             const std::string& message) {
    Add(Severity::kError, rule, view, field, offset, message);
  }
};

bool OneOf(uint32_t value, std::initializer_list<uint32_t> allowed) {
  for (uint32_t a : allowed) {
    if (value == a) return true;
  }
  return false;
}

void CheckGeneralHeader(Checker* c) {
  const uint8_t* h = c->record;
  static const uint8_t kFormat[4] = {'F', 'I', 'R', 0};
  static const uint8_t kVersion[4] = {'0', '1', '0', 0};
  if (std::memcmp(h, kFormat, 4) != 0) {
    c->Error("format-identifier", 0, "format identifier", 0,
             Hex(h, 4) + ", not \"FIR\" and a zero byte (46 49 52 00)");
  }
  if (std::memcmp(h + 4, kVersion, 4) != 0) {
    c->Error("version", 0, "version", 4,
             Hex(h + 4, 4) + ", not \"010\" and a zero byte (30 31 30 00)");
  }
  uint64_t stored = 0;
  for (int i = 8; i < 14; ++i) stored = (stored << 8) | h[i];
  const uint32_t fingers = h[18];
  if (stored != c->length) {
    c->Error("record-length", 0, "record length", 8,
             std::to_string(stored) + ", but the record is " + std::to_string(c->length) +
                 " bytes long");
  }
  const uint64_t least = kGeneralHeader + kViewHeader * uint64_t{fingers};
  if (stored < least) {
    c->Error("record-length", 0, "record length", 8,
             std::to_string(stored) + ", below " + std::to_string(least) +
                 ", the 32-byte header and a view header for each of the " +
                 std::to_string(fingers) + " fingers");
  }
  const uint32_t level = Be16(h + 16);
  if (!OneOf(level, {10, 20, 30, 31, 35, 40, 41})) {
    c->Error("acquisition-level", 0, "image acquisition level", 16,
             std::to_string(level) + ", not one of 10, 20, 30, 31, 35, 40, 41");
  }
  if (fingers == 0) {
    c->Error("finger-count", 0, "number of fingers", 18, "0: the record holds no finger");
  }
  const uint32_t units = h[19];
  if (units != 1 && units != 2) {
    c->Error("scale-units", 0, "scale units", 19,
             std::to_string(units) + ", not 1 (pixels per inch) or 2 (pixels per centimetre)");
  }
  const bool perCm = units == 2;
  const uint32_t limit = perCm ? kMaxPpcm : kMaxPpi;
  const char* unit = perCm ? "ppcm" : "ppi";
  static const char* const kScan[2] = {"horizontal scan resolution", "vertical scan resolution"};
  static const char* const kImage[2] = {"horizontal image resolution", "vertical image resolution"};
  for (int axis = 0; axis < 2; ++axis) {
    const uint32_t scan = Be16(h + 20 + 2 * axis);
    const uint32_t image = Be16(h + 24 + 2 * axis);
    if (scan == 0 || scan > limit) {
      c->Error("scan-resolution", 0, kScan[axis], size_t(20 + 2 * axis),
               std::to_string(scan) + " " + unit + ", not 1 to " + std::to_string(limit) + " " +
                   unit + (perCm ? " (1000 ppi)" : ""));
    }
    if (image > scan) {
      c->Error("image-resolution", 0, kImage[axis], size_t(24 + 2 * axis),
               std::to_string(image) + " " + unit + ", above the scan resolution of " +
                   std::to_string(scan));
    }
  }
  const uint32_t depth = h[28];
  if (depth < 1 || depth > 16) {
    c->Error("pixel-depth", 0, "pixel depth", 28, std::to_string(depth) + " bits, not 1 to 16");
  }
  const uint32_t compression = h[29];
  if (compression > 5) {
    c->Error("compression", 0, "image compression algorithm", 29,
             std::to_string(compression) + ", not 0 to 5");
  }
  if (h[30] != 0 || h[31] != 0) {
    c->Error("header-reserved", 0, "reserved", 30, Hex(h + 30, 2) + ", not zero");
  }
}

// One view found by the walk.
struct WalkedView {
  size_t offset;
  uint32_t length;
};

// Walks the views by their lengths to the end of the record. False when a view header or a
// view runs past the end or a view is shorter than its header (reported); the walk stops there.
bool WalkViews(Checker* c, std::vector<WalkedView>* views) {
  size_t offset = kGeneralHeader;
  while (offset < c->length) {
    const uint32_t number = uint32_t(views->size() + 1);
    if (c->length - offset < kViewHeader) {
      c->Error("view-length", number, "length", offset,
               "only " + Plural(c->length - offset, "byte") +
                   " left for the 14-byte view header at offset " + std::to_string(offset));
      return false;
    }
    const uint32_t length = Be32(c->record + offset);
    if (length < kViewHeader) {
      c->Error("view-length", number, "length", offset,
               std::to_string(length) + ", shorter than the 14-byte view header");
      return false;
    }
    if (length > c->length - offset) {
      c->Error("view-length", number, "length", offset,
               std::to_string(length) + " bytes from offset " + std::to_string(offset) +
                   " run past the end of the record (" + std::to_string(c->length) + " bytes)");
      return false;
    }
    views->push_back(WalkedView{offset, length});
    offset += length;
  }
  return true;
}

void CheckViewHeader(Checker* c, uint32_t number, const WalkedView& view) {
  const uint8_t* v = c->record + view.offset;
  const size_t o = view.offset;
  const uint32_t position = v[4];
  if (!IsStandardFingerPosition(position)) {
    c->Error("finger-position", number, "finger position", o + 4,
             std::to_string(position) + ", not " + kStandardFingerPositions);
  }
  if (v[5] == 0) {
    c->Error("view-count", number, "count of views", o + 5, "0, not 1 to 255");
  }
  const uint32_t quality = v[7];
  if (quality > 100 && quality != 254) {
    c->Error("quality", number, "quality", o + 7,
             std::to_string(quality) + ", not 0 to 100 or 254 (not computed)");
  }
  const uint32_t impression = v[8];
  if (!OneOf(impression, {0, 1, 2, 3, 7, 8, 9})) {
    c->Error("impression-type", number, "impression type", o + 8,
             std::to_string(impression) + ", not one of 0, 1, 2, 3, 7, 8, 9");
  }
  if (Be16(v + 9) == 0) {
    c->Error("view-size", number, "horizontal line length", o + 9, "0 pixels wide");
  }
  if (Be16(v + 11) == 0) {
    c->Error("view-size", number, "vertical line length", o + 11, "0 pixels high");
  }
  if (v[13] != 0) {
    c->Error("view-reserved", number, "reserved", o + 13, Hex(v + 13, 1) + ", not zero");
  }
}

// The views of a finger follow each other; the first view's count of views says how many there
// are, and every one of them must carry that count and the numbers 1 to count in order.
void CheckFingerGroups(Checker* c, const std::vector<WalkedView>& views) {
  size_t first = 0;
  while (first < views.size()) {
    const uint32_t count = c->record[views[first].offset + 5];
    const size_t size = count == 0 ? 1 : count;  // a count of 0 is reported by the view rule
    if (first + size > views.size()) {
      c->Error("view-count", uint32_t(first + 1), "count of views", views[first].offset + 5,
               std::to_string(count) + ", but only " + Plural(views.size() - first, "view") +
                   " follow from this one");
    }
    for (size_t i = first; i < views.size() && i < first + size; ++i) {
      const uint8_t* v = c->record + views[i].offset;
      const uint32_t number = uint32_t(i + 1);
      if (i != first && v[5] != count) {
        c->Error("view-count", number, "count of views", views[i].offset + 5,
                 std::to_string(v[5]) + ", but view " + std::to_string(first + 1) +
                     ", the first of this finger, says " + std::to_string(count));
      }
      const uint32_t expected = uint32_t(i - first + 1);
      // The same finger and view number earlier in the record: two views claim one place.
      for (size_t k = 0; k < first; ++k) {
        const uint8_t* earlier = c->record + views[k].offset;
        if (earlier[4] == v[4] && earlier[6] == v[6]) {
          c->Error("view-duplicate", number, "finger position", views[i].offset + 4,
                   "finger " + std::to_string(v[4]) + " view " + std::to_string(v[6]) +
                       " appears twice: view " + std::to_string(k + 1) + " is the same");
          break;
        }
      }
      if (v[6] != expected) {
        c->Error("view-number", number, "view number", views[i].offset + 6,
                 std::to_string(v[6]) + ", expected " + std::to_string(expected) +
                     " (the views of a finger are numbered from 1 in order)");
      }
    }
    first += size;
  }
}

void CheckLayout(Checker* c, size_t viewCount) {
  RecordCheck& r = c->result;
  const uint64_t asFingers = uint64_t{r.fingers} * r.viewsPerFinger;
  if (r.viewsPerFinger == 0) return;  // the view rules report the count of 0
  if (viewCount == asFingers) {
    r.layout = Layout::kFingersTimesViews;
    if (r.viewsPerFinger > 1) {
      c->Add(Severity::kNote, "layout", 0, "number of fingers", 18,
             "the " + Plural(viewCount, "view") +
                 " read consistently with byte 18 as the number of fingers (" +
                 std::to_string(r.fingers) + " x " + std::to_string(r.viewsPerFinger) +
                 " views); readers that take it as the number of views see only " +
                 Plural(r.fingers, "view"));
    }
  } else if (viewCount == r.fingers) {
    r.layout = Layout::kViewsInAll;
    c->Add(Severity::kNote, "layout", 0, "number of fingers", 18,
           "the " + Plural(viewCount, "view") +
               " read consistently with byte 18 as the number of views; readers that take it as "
               "the number of fingers (" +
               std::to_string(r.fingers) + " x " + std::to_string(r.viewsPerFinger) +
               " views) expect " + Plural(asFingers, "view") + " and cannot read the record");
  } else {
    r.layout = Layout::kNeither;
    c->Error("layout", 0, "number of fingers", 18,
             "the record holds " + Plural(viewCount, "view") + ", fitting neither " +
                 Plural(r.fingers, "finger") + " x " + Plural(r.viewsPerFinger, "view") + " (" +
                 std::to_string(asFingers) + ") nor " + Plural(r.fingers, "view") + " in all");
  }
}

}  // namespace

bool IsStandardFingerPosition(uint32_t code) {
  return code <= 10 || (code >= 13 && code <= 15) || (code >= 20 && code <= 36);
}

const std::vector<CheckRule>& CheckRules() {
  static const std::vector<CheckRule> rules = {
      {"format-identifier", "general header bytes 0-3 are \"FIR\" and a zero byte"},
      {"version", "general header bytes 4-7 are \"010\" and a zero byte"},
      {"record-length", "the record length equals the record's size, at least 32 + 14 per finger"},
      {"acquisition-level", "image acquisition level 10, 20, 30, 31, 35, 40 or 41"},
      {"finger-count", "at least one finger"},
      {"scale-units", "scale units 1 (ppi) or 2 (ppcm)"},
      {"scan-resolution", "scan resolutions 1 to 1000 ppi (393 ppcm)"},
      {"image-resolution", "image resolutions not above the scan resolutions"},
      {"pixel-depth", "pixel depth 1 to 16 bits"},
      {"compression", "image compression algorithm 0 to 5"},
      {"header-reserved", "general header bytes 30-31 zero"},
      {"view-length", "each view at least 14 bytes long and within the record"},
      {"finger-position", "finger position 0-10, 13-15 or 20-36"},
      {"view-count", "count of views 1 to 255, the same in every view of a finger"},
      {"view-number", "the views of a finger numbered 1 to the count in order"},
      {"view-duplicate", "no finger position and view number twice in a record"},
      {"quality", "quality 0 to 100, or 254 (not computed)"},
      {"impression-type", "impression type 0, 1, 2, 3, 7, 8 or 9"},
      {"view-size", "width and height at least 1"},
      {"view-reserved", "view header byte 13 zero"},
      {"image-data-length", "uncompressed data of exactly width x height pixels"},
      {"image-signature", "WSQ, JPEG, JPEG 2000 or PNG data starts with its signature"},
      {"image-decode", "compressed data decodes (one WSQ stream up to its end marker)"},
      {"image-size", "the decoded image has the view's width and height"},
      {"image-padding", "nothing but padding (00 or FF) after a WSQ stream's end marker"},
      {"wsq-transform-table",
       "a WSQ transform table's length field agrees with its tap counts (a warning)"},
      {"layout",
       "the views fit byte 18 as F fingers x V views or as the number of views; a note names "
       "the reading when readers taking the other would see another count"},
  };
  return rules;
}

size_t RecordCheck::Count(Severity severity) const {
  size_t n = 0;
  for (const Finding& f : findings) n += f.severity == severity;
  return n;
}

RecordCheck CheckRecord(const uint8_t* record, size_t length, const CheckOptions& options) {
  Checker c{record, length, options, {}};
  if (record == nullptr || length < kGeneralHeader) {
    c.Error("record-length", 0, "record length", 0,
            "the record is " + Plural(record == nullptr ? 0 : length, "byte") +
                " long, too short for the 32-byte general header");
    return c.result;
  }
  c.result.fingers = record[18];
  c.result.compression = record[29];
  CheckGeneralHeader(&c);
  std::vector<WalkedView> views;
  const bool walked = WalkViews(&c, &views);
  c.result.views = uint32_t(views.size());
  if (!views.empty()) c.result.viewsPerFinger = record[views[0].offset + 5];
  for (size_t i = 0; i < views.size(); ++i) {
    const uint32_t number = uint32_t(i + 1);
    const WalkedView& view = views[i];
    CheckViewHeader(&c, number, view);
    ViewImage image;
    image.view = number;
    image.dataOffset = view.offset + kViewHeader;
    image.data = record + image.dataOffset;
    image.length = view.length - kViewHeader;
    image.width = Be16(record + view.offset + 9);
    image.height = Be16(record + view.offset + 11);
    image.compression = record[29];
    image.depth = record[28];
    CheckImageData(image, options, &c.result.findings);
  }
  CheckFingerGroups(&c, views);
  if (walked) {
    if (views.empty()) {
      c.result.layout = Layout::kFingersTimesViews;  // a record of no finger (reported) and no view
    } else {
      CheckLayout(&c, views.size());
    }
  }
  return c.result;
}

std::string FindingLocation(const Finding& finding) {
  if (finding.view == 0) return "general header " + finding.field;
  return "view " + std::to_string(finding.view) + " " + finding.field;
}

const char* SeverityName(Severity severity) {
  return severity == Severity::kError     ? "error"
         : severity == Severity::kWarning ? "warning"
                                          : "note";
}

std::string LayoutText(const RecordCheck& check) {
  switch (check.layout) {
    case Layout::kFingersTimesViews:
      return Plural(check.fingers, "finger") + " x " + Plural(check.viewsPerFinger, "view");
    case Layout::kViewsInAll:
      return Plural(check.views, "view") + " in all (byte 18 counts the views)";
    case Layout::kNeither:
      return Plural(check.views, "view") + " fitting neither reading of byte 18";
    case Layout::kUnknown:
      break;
  }
  return Plural(check.views, "readable view");
}

namespace {

struct CompressionNames {
  const char* shortName;
  const char* fullName;
};

CompressionNames NamesOfCompression(uint32_t code) {
  static constexpr CompressionNames kNames[] = {
      {"uncompressed", "uncompressed, no bit packing"},
      {"uncompressed, bit packed", "uncompressed, bit packed"},
      {"WSQ", "WSQ"},
      {"JPEG", "JPEG"},
      {"JPEG 2000", "JPEG 2000"},
      {"PNG", "PNG"},
  };
  if (code < sizeof(kNames) / sizeof(kNames[0])) return kNames[code];
  return {"unknown compression", "unknown"};
}

}  // namespace

const char* CompressionText(uint32_t code) { return NamesOfCompression(code).shortName; }

const char* CompressionFullName(uint32_t code) { return NamesOfCompression(code).fullName; }

}  // namespace kivfir
