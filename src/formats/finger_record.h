// The finger image record formats people exchange, in one neutral model: ISO/IEC 19794-4:2005
// (the library's own record), ANSI/INCITS 381-2004 (the same layout behind a 36-byte general
// header that adds a CBEFF product ID), ISO/IEC 19794-4:2011 ("020": a 16-byte general header
// and representation headers with capture time, device, quality and certification blocks) and
// ANSI/NIST-ITL transactions (Type-1 with its directory, Type-2, fingerprint images in Type-4
// and Type-14 records; other record types are skipped by their lengths).
//
// A record reads into a FingerRecord: its views (finger position, view and representation
// number, impression type, resolutions, quality blocks, compression, size and the encoded image
// bytes untouched) and the header fields of its own format. Writing turns a FingerRecord into
// any of the four formats: image bytes are carried as they are (a WSQ or raw view is never
// decoded), a field the target cannot hold is named in a warning, a value the target forbids
// is an error, and what the source lacks comes from WriteOptions. Checking applies a format's
// own rules to a record's bytes. Plain functions over small structs; standard library only;
// no state outside the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv {
namespace formats {

enum class Format { kUnknown, kIso2005, kAnsi381, kIso2011, kAnsiNist };

// The short names of the command line ("iso2005", "ansi381", "iso2011", "an2k") and the full
// names ("ISO/IEC 19794-4:2005 finger image record", ...).
const char* FormatKey(Format format);
const char* FormatTitle(Format format);
// From a short name; kUnknown for any other.
Format FormatFromKey(const std::string& key);

// What the image bytes of a view are. Each format has its own codes for these.
enum class Compression {
  kRaw,               // uncompressed, one byte per pixel (deeper pixels: two)
  kRawBitPacked,      // uncompressed, bit packed
  kWsq,               // WSQ
  kJpeg,              // JPEG (baseline)
  kJpegLossless,      // lossless JPEG (ANSI/NIST-ITL "JPEGL")
  kJpeg2000,          // JPEG 2000 (lossy, or not said)
  kJpeg2000Lossless,  // JPEG 2000 lossless
  kPng,               // PNG
  kOther,             // a code no other format has (a vendor's Type-4 compression)
};
const char* CompressionName(Compression compression);

// One quality block: the score (0..100; 254 not computed, 255 failed, in the formats that have
// them) and the algorithm that computed it. `idsKnown` is false when the source had no field
// for the algorithm (a 2005 or ANSI record's one quality byte): writers then take the vendor and
// algorithm of WriteOptions.
struct QualityBlock {
  uint8_t score = 0;
  uint16_t vendor = 0;
  uint16_t algorithm = 0;
  bool idsKnown = false;
};

// The 2011 capture time; every field at its all-ones value means "not known".
struct CaptureTime {
  uint16_t year = 0xFFFF;
  uint8_t month = 0xFF, day = 0xFF, hour = 0xFF, minute = 0xFF, second = 0xFF;
  uint16_t millisecond = 0xFFFF;
  bool DateKnown() const { return year != 0xFFFF && month != 0xFF && day != 0xFF; }
  bool TimeKnown() const { return hour != 0xFF || minute != 0xFF || second != 0xFF; }
};

struct CertificationBlock {
  uint16_t authority = 0;
  uint8_t scheme = 0;
};

// One view (2005, ANSI), representation (2011) or fingerprint image record (ANSI/NIST-ITL).
struct FingerView {
  uint8_t finger = 0;                   // finger/palm position code (the same codes in all four)
  uint8_t viewNumber = 1;               // view number within the finger (2005, ANSI)
  uint8_t representationNumber = 1;     // 2011 representation number; record order elsewhere
  uint8_t impression = 0;               // impression type code (the same codes in all four)
  uint8_t scaleUnits = 1;               // 1 pixels per inch, 2 per centimetre, 0 none (ANSI/NIST)
  uint16_t scanH = 500, scanV = 500;    // scan (capture) resolution
  uint16_t imageH = 500, imageV = 500;  // image (transmitted) resolution
  uint8_t bitDepth = 8;
  Compression compression = Compression::kRaw;
  uint16_t width = 0, height = 0;
  std::vector<QualityBlock> quality;  // none: not computed or not stated
  std::vector<uint8_t> data;          // the encoded image, byte for byte
  // 2011 only.
  CaptureTime captured;
  uint8_t deviceTechnology = 0;
  uint16_t deviceVendor = 0, deviceType = 0;
  std::vector<CertificationBlock> certifications;
  std::vector<uint8_t> extendedData;  // bytes after the image data
  // ANSI/NIST-ITL only.
  int recordType = 0;        // 4 or 14
  uint32_t idc = 0;          // information designation character
  std::string sourceAgency;  // 14.004 SRC
  std::string captureDate;   // 14.005 FCD, YYYYMMDD
  size_t headerOffset = 0;   // where the view's header begins in the bytes read
  size_t dataOffset = 0;     // where its image data begins
};

// The Type-1 fields of an ANSI/NIST-ITL transaction that a writer must fill.
struct Transaction {
  std::string version;      // 1.002 VER
  std::string type;         // 1.004 TOT
  std::string date;         // 1.005 DAT, YYYYMMDD
  std::string priority;     // 1.006 PRY, may be empty
  std::string destination;  // 1.007 DAI
  std::string origin;       // 1.008 ORI
  std::string control;      // 1.009 TCN
  std::string reference;    // 1.010 TCR, may be empty
  std::string nativeRes;    // 1.011 NSR, pixels per millimetre "19.69"
  std::string nominalRes;   // 1.012 NTR
};

// A record of other types in a transaction, kept for info and check (never written).
struct OtherRecord {
  int type = 0;
  uint32_t idc = 0;
  size_t offset = 0, length = 0;
};

struct FingerRecord {
  Format format = Format::kUnknown;
  std::vector<FingerView> views;
  // 2005 and ANSI general header.
  uint16_t deviceId = 0;
  uint16_t acquisitionLevel = 0;
  uint8_t countField = 0;  // byte 18 (ANSI: 22) as stored: fingers or views
  // ANSI only: the CBEFF product ID.
  uint16_t productOwner = 0, productType = 0;
  // 2011 only.
  uint8_t certificationFlag = 0;
  // ANSI/NIST-ITL only.
  Transaction transaction;
  std::vector<OtherRecord> others;  // Type-2 and the types that are not fingerprint images
  bool hasType2Fields = false;      // a Type-2 with more than its LEN and IDC
};

enum class Severity { kError, kWarning };

// One finding of a reader, a writer or a check.
struct Finding {
  Severity severity = Severity::kError;
  std::string rule;     // short name, e.g. "record-length", "field-lost"
  uint32_t view = 0;    // 0: the record; else the view in record order, from 1
  std::string field;    // e.g. "record length", "CBEFF product ID"
  size_t offset = 0;    // the field's first byte in the bytes read (0 for a writer)
  std::string message;  // what is wrong, with the values found
  // Rule "more-findings" only: the findings left out after the first kMostFindings of one
  // reading, check or writing (the finding is an error when one of them is).
  size_t omittedErrors = 0, omittedWarnings = 0;
};
// The findings of that severity, those left out included.
size_t CountFindings(const std::vector<Finding>& findings, Severity severity);
// The most findings one reading, check or writing keeps: a record of thousands of broken views
// reports the first ones and how many more there were, not one finding per byte.
constexpr size_t kMostFindings = 1000;
// The most views a reader takes from one record or transaction: what a 2011 record can count
// (16 bits; a 2005 record counts 255 fingers of 255 views each).
constexpr size_t kMostViews = 65535;

// What a writer takes when the source has no such field. Defaults are documented in
// docs/formats.md; the command line sets them.
struct WriteOptions {
  // ANSI CBEFF product ID when the source has none (or a zero owner).
  uint16_t productOwner = 0x4B56;  // "KV"
  uint16_t productType = 0x0001;
  bool productIdGiven = false;  // set: the options win over the source's ID
  // 2011 representation header.
  CaptureTime captured;  // all ones: not known
  bool capturedGiven = false;
  uint8_t deviceTechnology = 0;  // 0: unknown
  uint16_t deviceVendor = 0;     // 0: unknown
  // Quality blocks whose algorithm the source does not name (2011 and ANSI/NIST-ITL FQM).
  uint16_t qualityVendor = 0;
  uint16_t qualityAlgorithm = 0;
  // 2005: byte 18 holds the number of views instead of the number of fingers.
  bool countViews = false;
  // ANSI/NIST-ITL Type-1 fields (and the Type-14 SRC, the originating agency). Each one given
  // (non-empty) wins; an empty one takes a source transaction's value, else its default:
  // TOT "FIR", DAI and ORI "UNKNOWN", DAT today's date (UTC), TCN the time of writing
  // (YYYYMMDDHHMMSS, UTC).
  std::string transactionType;
  std::string destination;
  std::string origin;
  std::string control;
  std::string date;
};

struct ReadResult {
  bool ok = false;  // false: the bytes are not a readable record of the format
  FingerRecord record;
  std::vector<Finding> findings;  // the reason when !ok
};

struct WriteResult {
  bool ok = false;  // false when a finding is an error; bytes is then empty
  std::vector<uint8_t> bytes;
  std::vector<Finding> findings;  // warnings for fields lost, errors for values refused
};

// The format of bytes, from their content alone.
Format RecogniseFormat(const uint8_t* bytes, size_t length);

ReadResult ReadRecord(const uint8_t* bytes, size_t length);  // any of the four, recognised
ReadResult ReadRecordAs(Format format, const uint8_t* bytes, size_t length);
WriteResult WriteRecord(const FingerRecord& record, Format target, const WriteOptions& options);

// A format's own rules on a record's bytes: what the reader finds plus the header values,
// lengths and allowed codes. The image data itself is not decoded here.
std::vector<Finding> CheckRecordBytes(Format format, const uint8_t* bytes, size_t length);

// Every header field by name, as one JSON object (what `kivfir info --json` prints).
std::string RecordJson(const FingerRecord& record, size_t bytes);

// The finger position, impression type and compression rules of each format.
bool FingerAllowed(Format format, uint8_t position);
bool ImpressionAllowed(Format format, uint8_t impression);
const char* FingerRuleText(Format format);
const char* ImpressionRuleText(Format format);

// The rules the checks of ANSI records, 2011 records and transactions apply, by the names their
// findings carry, with a line on what each asks (`kivfir check --rules`).
struct FormatRule {
  const char* name;
  const char* text;
};
const std::vector<FormatRule>& FormatRules();

// A 16-bit ID as the text shows it: "0x000F".
std::string Hex16(uint32_t value);

}  // namespace formats
}  // namespace kiv
