// The names and codes of the four formats and what they share: recognising a record by its
// content, the allowed finger positions and impression types, the compression code tables, the
// value rules of a view, and the dispatch of reading, writing and checking to the format files.
// Reads only the bytes it is given.
#include <cstdio>
#include <cstring>

#include "formats/finger_record.h"
#include "formats/format_parts.h"
#include "record/record_format.h"
#include "record/record_views.h"

namespace kiv {
namespace formats {

namespace {

// Each format's key (its name on kivfir's command line) and title.
struct FormatName {
  Format format;
  const char* key;
  const char* title;
};
constexpr FormatName kFormatNames[] = {
    {Format::kIso2005, "iso2005", "ISO/IEC 19794-4:2005 finger image record"},
    {Format::kAnsi381, "ansi381", "ANSI/INCITS 381-2004 finger image record"},
    {Format::kIso2011, "iso2011", "ISO/IEC 19794-4:2011 finger image record"},
    {Format::kAnsiNist, "an2k", "ANSI/NIST-ITL transaction"}};

}  // namespace

const char* FormatKey(Format format) {
  for (const FormatName& name : kFormatNames) {
    if (name.format == format) return name.key;
  }
  return "unknown";
}

const char* FormatTitle(Format format) {
  for (const FormatName& name : kFormatNames) {
    if (name.format == format) return name.title;
  }
  return "unknown format";
}

Format FormatFromKey(const std::string& key) {
  for (const FormatName& name : kFormatNames) {
    if (key == name.key) return name.format;
  }
  return Format::kUnknown;
}

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kRaw:
      return "uncompressed";
    case Compression::kRawBitPacked:
      return "uncompressed, bit packed";
    case Compression::kWsq:
      return "WSQ";
    case Compression::kJpeg:
      return "JPEG";
    case Compression::kJpegLossless:
      return "lossless JPEG";
    case Compression::kJpeg2000:
      return "JPEG 2000";
    case Compression::kJpeg2000Lossless:
      return "JPEG 2000 lossless";
    case Compression::kPng:
      return "PNG";
    case Compression::kOther:
      break;
  }
  return "other";
}

namespace {

// The compression codes of the 2005 / ANSI and of the 2011 layout, indexed by code. Lossless JPEG
// has no code of its own in either and is stored under JPEG's; the 2005 layout stores lossless
// JPEG 2000 under JPEG 2000's.
constexpr Compression k2005Codes[] = {Compression::kRaw,      Compression::kRawBitPacked,
                                      Compression::kWsq,      Compression::kJpeg,
                                      Compression::kJpeg2000, Compression::kPng};
constexpr Compression k2011Codes[] = {
    Compression::kRaw,      Compression::kRawBitPacked,     Compression::kWsq, Compression::kJpeg,
    Compression::kJpeg2000, Compression::kJpeg2000Lossless, Compression::kPng};

template <size_t N>
bool CompressionFromCode(const Compression (&codes)[N], uint8_t code, Compression* c) {
  if (code >= N) return false;
  *c = codes[code];
  return true;
}

template <size_t N>
int CompressionToCode(const Compression (&codes)[N], Compression c) {
  if (c == Compression::kJpegLossless) c = Compression::kJpeg;
  for (size_t code = 0; code < N; ++code) {
    if (codes[code] == c) return int(code);
  }
  if (c == Compression::kJpeg2000Lossless) return CompressionToCode(codes, Compression::kJpeg2000);
  return -1;
}

}  // namespace

bool CompressionFrom2005Code(uint8_t code, Compression* c) {
  return CompressionFromCode(k2005Codes, code, c);
}

bool CompressionFrom2011Code(uint8_t code, Compression* c) {
  return CompressionFromCode(k2011Codes, code, c);
}

int CompressionTo2005Code(Compression c) { return CompressionToCode(k2005Codes, c); }

int CompressionTo2011Code(Compression c) { return CompressionToCode(k2011Codes, c); }

namespace {

bool InRanges(uint8_t v, std::initializer_list<std::pair<int, int>> ranges) {
  for (const auto& r : ranges) {
    if (v >= r.first && v <= r.second) return true;
  }
  return false;
}

}  // namespace

// Finger positions: 0 unknown, 1-10 the fingers, 13-15 plain four fingers and thumbs, 20-36
// palms (2005); ANSI and ANSI/NIST-ITL also have 11 and 12 (plain thumbs); 2011 adds the palm
// codes 37, 38 and the finger combinations 40-50; ANSI/NIST-ITL fingerprint records have no
// palms (Type-15 holds them) but code 19 (the EJI) and 40-50.
bool FingerAllowed(Format format, uint8_t p) {
  switch (format) {
    case Format::kIso2005:
      return InRanges(p, {{0, 10}, {13, 15}, {20, 36}});
    case Format::kAnsi381:
      return InRanges(p, {{0, 15}, {20, 36}});
    case Format::kIso2011:
      return InRanges(p, {{0, 10}, {13, 15}, {20, 38}, {40, 50}});
    case Format::kAnsiNist:
      return InRanges(p, {{0, 15}, {19, 19}, {40, 50}});
    case Format::kUnknown:
      break;
  }
  return false;
}

const char* FingerRuleText(Format format) {
  switch (format) {
    case Format::kIso2005:
      return "0 to 10, 13 to 15 or 20 to 36";
    case Format::kAnsi381:
      return "0 to 15 or 20 to 36";
    case Format::kIso2011:
      return "0 to 10, 13 to 15, 20 to 38 or 40 to 50";
    case Format::kAnsiNist:
      return "0 to 15, 19 or 40 to 50";
    case Format::kUnknown:
      break;
  }
  return "";
}

// Impression types: 0-3 live-scan and non-live plain and rolled; 2005 and ANSI also 7 (latent
// lift), 8 (swipe), 9 (contactless); 2011 0 to 15 and 20 to 29; ANSI/NIST-ITL 0 to 8 and
// 20 to 29.
bool ImpressionAllowed(Format format, uint8_t t) {
  switch (format) {
    case Format::kIso2005:
    case Format::kAnsi381:
      return InRanges(t, {{0, 3}, {7, 9}});
    case Format::kIso2011:
      return InRanges(t, {{0, 15}, {20, 29}});
    case Format::kAnsiNist:
      return InRanges(t, {{0, 8}, {20, 29}});
    case Format::kUnknown:
      break;
  }
  return false;
}

const char* ImpressionRuleText(Format format) {
  switch (format) {
    case Format::kIso2005:
    case Format::kAnsi381:
      return "0 to 3 or 7 to 9";
    case Format::kIso2011:
      return "0 to 15 or 20 to 29";
    case Format::kAnsiNist:
      return "0 to 8 or 20 to 29";
    case Format::kUnknown:
      break;
  }
  return "";
}

const std::vector<FormatRule>& FormatRules() {
  static const std::vector<FormatRule> rules = {
      {"format-identifier", "\"FIR\" and a zero byte (ANSI, 2011)"},
      {"version", "\"010\" (ANSI) or \"020\" (2011) and a zero byte"},
      {"record-length", "the stored record length equals the record's size"},
      {"trailing-bytes", "nothing after the last view (ANSI) or record (transaction)"},
      {"product-id", "ANSI: the CBEFF product ID names an owner (a warning)"},
      {"acquisition-level", "ANSI: image acquisition level 10, 20, 30, 31, 35, 40 or 41"},
      {"finger-count", "ANSI: byte 22 counts the views (the fingers: a warning)"},
      {"scale-units", "1 (ppi) or 2 (ppcm); a transaction also 0 (no scale)"},
      {"scan-resolution", "resolutions 1 to 1000 ppi (393 ppcm); Type-4 ISR 0 or 1"},
      {"image-resolution", "image resolutions not above the scan resolutions"},
      {"pixel-depth", "bit depth 1 to 16"},
      {"compression",
       "a compression code of the format (2011: 0 to 6; Type-14 CGA NONE, WSQ20, "
       "JPEGB, JPEGL, JP2, JP2L, PNG)"},
      {"header-reserved", "ANSI: general header bytes 34-35 zero"},
      {"view-length", "ANSI: each view at least 14 bytes long and within the record"},
      {"view-count", "ANSI: count of views 1 to 255, the views of its finger"},
      {"view-number", "ANSI: view number 1 to the count of views"},
      {"view-reserved", "ANSI: view header byte 13 zero"},
      {"view-size", "width and height at least 1"},
      {"finger-position",
       "a finger position of the format (2011: 0-10, 13-15, 20-38, 40-50; "
       "transaction: 0-15, 19, 40-50; Type-4: 0-14)"},
      {"impression-type",
       "an impression type of the format (2011: 0-15, 20-29; transaction: "
       "0-8, 20-29; Type-4: 0-3)"},
      {"quality", "quality 0 to 100, or 254 (ANSI), 255 (2011), 254 and 255 (transaction)"},
      {"representation-length",
       "2011: each representation within the record and its parts "
       "within its length"},
      {"image-data-length", "2011: the image data within its representation"},
      {"representation-count", "2011: the number of representations, at least 1"},
      {"position-count", "2011: the number of distinct finger positions"},
      {"certification-flag", "2011: certification flag 0 or 1"},
      {"representation-number", "2011: no representation number twice"},
      {"capture-time", "2011: capture date and time fields in range, or 0xFF (not known)"},
      {"device-technology", "2011: a capture device technology code 0 to 20 (a warning)"},
      {"record-layout",
       "transaction: every record where the directory says, with its LEN, "
       "tags and final FS within the file"},
      {"directory", "transaction: 1.003 CNT counts and lists the records that follow"},
      {"idc", "transaction: each record's IDC is the directory's"},
      {"missing-field", "transaction: the mandatory Type-1 and Type-14 fields are there"},
      {"field-value", "transaction: numbers where numbers belong, dates YYYYMMDD"},
      {"finger-positions", "transaction: one finger position per Type-14 (more: a warning)"},
      {"quality-algorithm",
       "transaction: FQM vendor 4 hex digits, algorithm a number (a "
       "warning)"},
      {"repeated-field", "transaction: one field 999 per record (a warning)"},
      {"image-field",
       "transaction written: image data that would read back as a text field 999 and a "
       "shorter image is refused"},
      {"too-many-views",
       "every format: at most 65535 views (what a 2011 record counts; 255 fingers of 255 "
       "views in 2005)"},
      {"more-findings",
       "after 1000 findings the rest are counted in one last finding, an error when one of "
       "them is"},
  };
  return rules;
}

size_t CountFindings(const std::vector<Finding>& findings, Severity severity) {
  size_t n = 0;
  for (const Finding& f : findings) {
    if (f.omittedErrors + f.omittedWarnings != 0)
      n += severity == Severity::kError ? f.omittedErrors : f.omittedWarnings;
    else
      n += f.severity == severity ? 1 : 0;
  }
  return n;
}

void AddFinding(std::vector<Finding>* findings, Severity severity, const char* rule, uint32_t view,
                const std::string& field, size_t offset, const std::string& message) {
  if (findings->size() >= kMostFindings) {
    // One last finding counts the rest; it is an error once one of them is.
    if (findings->size() == kMostFindings || findings->back().rule != "more-findings") {
      Finding more;
      more.severity = Severity::kWarning;
      more.rule = "more-findings";
      more.field = "findings";
      findings->push_back(more);
    }
    Finding& more = findings->back();
    ++(severity == Severity::kError ? more.omittedErrors : more.omittedWarnings);
    if (more.omittedErrors != 0) more.severity = Severity::kError;
    more.message = std::to_string(more.omittedErrors + more.omittedWarnings) + " more findings (" +
                   std::to_string(more.omittedErrors) + " errors, " +
                   std::to_string(more.omittedWarnings) + " warnings) after the first " +
                   std::to_string(kMostFindings) + " are left out";
    return;
  }
  Finding f;
  f.severity = severity;
  f.rule = rule;
  f.view = view;
  f.field = field;
  f.offset = offset;
  f.message = message;
  findings->push_back(f);
}

void WarnLost(std::vector<Finding>* findings, Format target, uint32_t view,
              const std::string& field, const std::string& value) {
  AddWarning(findings, "field-lost", view, field, 0,
             value + ": " + FormatTitle(target) + " has no such field; it is left out");
}

void WarnLostProductId(std::vector<Finding>* findings, Format target, const FingerRecord& source) {
  if (source.format == Format::kAnsi381 && (source.productOwner != 0 || source.productType != 0))
    WarnLost(findings, target, 0, "CBEFF product ID",
             Hex16(source.productOwner) + " " + Hex16(source.productType));
}

void CheckRecordStart(const uint8_t* b, size_t length, const char* version, uint64_t stored,
                      std::vector<Finding>* f) {
  if (std::memcmp(b, "FIR\0", 4) != 0)
    AddError(f, "format-identifier", 0, "format identifier", 0,
             HexBytes(b, 4) + ", not \"FIR\" and a zero byte (46 49 52 00)");
  const std::string expected = std::string(version) + '\0';
  if (std::memcmp(b + kHeaderVersion, expected.data(), 4) != 0)
    AddError(f, "version", 0, "version", kHeaderVersion,
             HexBytes(b + kHeaderVersion, 4) + ", not \"" + version + "\" and a zero byte (" +
                 HexBytes(reinterpret_cast<const uint8_t*>(expected.data()), 4) + ")");
  if (stored != length)
    AddError(
        f, "record-length", 0, "record length", kHeaderRecordLength,
        std::to_string(stored) + ", but the record is " + std::to_string(length) + " bytes long");
}

std::vector<QualityBlock> KeptQuality(Format target, const FingerView& view, uint32_t number,
                                      std::vector<Finding>* findings) {
  std::vector<QualityBlock> kept;
  for (const QualityBlock& q : view.quality) {
    const bool held =
        q.score <= 100 ||
        (q.score == 255 && target != Format::kIso2005 && target != Format::kAnsi381) ||
        (q.score == 254 && target == Format::kAnsiNist);
    if (held) {
      kept.push_back(q);
    } else {
      AddWarning(findings, "quality-lost", number, "quality", 0,
                 "score " + std::to_string(q.score) + ": " + FormatTitle(target) +
                     " has no such score; the quality is left out");
    }
  }
  return kept;
}

std::string CaptureTimeText(const CaptureTime& t) {
  auto field = [](unsigned v, unsigned unknown, int width) {
    char s[8];
    if (v == unknown) return std::string(size_t(width), '-');
    std::snprintf(s, sizeof s, "%0*u", width, v);
    return std::string(s);
  };
  return field(t.year, 0xFFFF, 4) + "-" + field(t.month, 0xFF, 2) + "-" + field(t.day, 0xFF, 2) +
         " " + field(t.hour, 0xFF, 2) + ":" + field(t.minute, 0xFF, 2) + ":" +
         field(t.second, 0xFF, 2) + "." + field(t.millisecond, 0xFFFF, 3);
}

std::string Shortened(const std::string& text) {
  constexpr size_t kShown = 32;
  std::string s;
  size_t i = 0;
  for (; i < text.size() && s.size() < kShown; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c >= 0x20 && c <= 0x7E && c != '\\') {
      s += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      s += escaped;
    }
  }
  if (i < text.size()) s += "... (" + std::to_string(text.size()) + " bytes)";
  return s;
}

std::string TransactionText(const Transaction& t) {
  return "TOT " + Shortened(t.type) + ", ORI " + Shortened(t.origin) + ", TCN " +
         Shortened(t.control);
}

std::string HexBytes(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) s += ' ';
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

std::string Hex16(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 15];
  return s;
}

void CheckViewValues(Format format, const FingerView& v, uint32_t n, const ViewFieldOffsets& o,
                     std::vector<Finding>* findings) {
  if (!FingerAllowed(format, v.finger)) {
    AddError(findings, "finger-position", n, "finger position", o.finger,
             std::to_string(v.finger) + ", not " + FingerRuleText(format));
  }
  if (!ImpressionAllowed(format, v.impression)) {
    AddError(findings, "impression-type", n, "impression type", o.impression,
             std::to_string(v.impression) + ", not " + ImpressionRuleText(format));
  }
  if (v.bitDepth < 1 || v.bitDepth > 16) {
    AddError(findings, "pixel-depth", n, "bit depth", o.depth,
             std::to_string(v.bitDepth) + " bits, not 1 to 16");
  }
  if (v.width == 0) AddError(findings, "view-size", n, "horizontal line length", o.width, "0");
  if (v.height == 0) AddError(findings, "view-size", n, "vertical line length", o.height, "0");
  const bool ansiNist = format == Format::kAnsiNist;
  if (v.scaleUnits > 2 || (v.scaleUnits == 0 && !ansiNist)) {
    AddError(findings, "scale-units", n, "scale units", o.scale,
             std::to_string(v.scaleUnits) + (ansiNist ? ", not 0, 1 (pixels per inch) or 2"
                                                      : ", not 1 (pixels per inch) or 2 "
                                                        "(pixels per centimetre)"));
  }
  if (v.imageH == 0 || v.imageV == 0 || v.scanH == 0 || v.scanV == 0) {
    AddError(findings, "scan-resolution", n, "resolution", o.resolution,
             std::to_string(v.scanH) + " x " + std::to_string(v.scanV) + " scan, " +
                 std::to_string(v.imageH) + " x " + std::to_string(v.imageV) +
                 " image: a resolution of 0");
  }
}

Format RecogniseFormat(const uint8_t* b, size_t length) {
  if (length >= 8 && std::memcmp(b, "FIR\0", 4) == 0) {
    if (std::memcmp(b + 4, "020\0", 4) == 0) return Format::kIso2011;
    if (std::memcmp(b + 4, "010\0", 4) != 0) return Format::kUnknown;
    // The same identifier and version: the ANSI record's views start 4 bytes later, after its
    // CBEFF product ID. Whichever start the views tile the record from decides; when neither
    // does, the resolutions (500 x 500 ppi in most records) at their places decide, then 2005.
    const bool iso = RecordViewsTile(b, length, kIsoRecordHeader);
    const bool ansi = RecordViewsTile(b, length, kAnsiRecordHeader);
    if (ansi && !iso) return Format::kAnsi381;
    if (iso) return Format::kIso2005;
    if (length >= kAnsiGeneralHeaderSize) {
      const uint16_t isoScan = ReadBigEndian16(b + kHeaderScanResolution);
      const uint16_t ansiScan = ReadBigEndian16(b + kHeaderScanResolution + kAnsiHeaderShift);
      const uint16_t ansiImage = ReadBigEndian16(b + kHeaderImageResolution + kAnsiHeaderShift);
      if (ansiScan != 0 && ansiScan == ansiImage && isoScan != ansiScan) return Format::kAnsi381;
    }
    return Format::kIso2005;
  }
  // A transaction starts with the Type-1 record's first field, "1.001:" (or "1.01:").
  size_t i = 0;
  if (length < 6 || b[0] != '1' || b[1] != '.') return Format::kUnknown;
  for (i = 2; i < length && i < 6 && b[i] >= '0' && b[i] <= '9'; ++i) {
  }
  if (i == 2 || i >= length || b[i] != ':') return Format::kUnknown;
  size_t digits = 0;
  for (++i; i < length && b[i] >= '0' && b[i] <= '9'; ++i) ++digits;
  if (digits == 0 || i >= length || b[i] != 0x1D) return Format::kUnknown;
  return Format::kAnsiNist;
}

ReadResult ReadRecordAs(Format format, const uint8_t* bytes, size_t length) {
  switch (format) {
    case Format::kIso2005:
    case Format::kAnsi381:
      return ReadFir2005Family(format, bytes, length);
    case Format::kIso2011:
      return ReadIso2011(bytes, length);
    case Format::kAnsiNist:
      return ReadAnsiNist(bytes, length);
    case Format::kUnknown:
      break;
  }
  ReadResult r;
  AddError(&r.findings, "format", 0, "format identifier", 0,
           "not a finger image record of a known format (ISO/IEC 19794-4:2005 or 2011, "
           "ANSI/INCITS 381-2004, ANSI/NIST-ITL)");
  return r;
}

ReadResult ReadRecord(const uint8_t* bytes, size_t length) {
  return ReadRecordAs(RecogniseFormat(bytes, length), bytes, length);
}

WriteResult WriteRecord(const FingerRecord& record, Format target, const WriteOptions& options) {
  WriteResult r;
  if (record.views.empty()) {
    AddError(&r.findings, "no-views", 0, "views", 0, "the record holds no views to write");
    return r;
  }
  switch (target) {
    case Format::kIso2005:
    case Format::kAnsi381:
      r = WriteFir2005Family(target, record, options);
      break;
    case Format::kIso2011:
      r = WriteIso2011(record, options);
      break;
    case Format::kAnsiNist:
      r = WriteAnsiNist(record, options);
      break;
    case Format::kUnknown:
      AddError(&r.findings, "format", 0, "format", 0, "no such target format");
      break;
  }
  for (size_t i = 0; i < record.views.size(); ++i)
    CheckViewValues(target, record.views[i], uint32_t(i + 1), ViewFieldOffsets{}, &r.findings);
  r.ok = CountFindings(r.findings, Severity::kError) == 0;
  if (!r.ok) r.bytes.clear();
  return r;
}

std::vector<Finding> CheckRecordBytes(Format format, const uint8_t* bytes, size_t length) {
  switch (format) {
    case Format::kIso2005:
    case Format::kAnsi381:
      return CheckFir2005Family(format, bytes, length);
    case Format::kIso2011:
      return CheckIso2011(bytes, length);
    case Format::kAnsiNist:
      return CheckAnsiNist(bytes, length);
    case Format::kUnknown:
      break;
  }
  return ReadRecordAs(Format::kUnknown, bytes, length).findings;
}

}  // namespace formats
}  // namespace kiv
