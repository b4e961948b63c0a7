// kivfir's side of the record formats: the target options, writing with warnings, decoding a
// view's image, and `info`, `check` and `import` for records of every format (record_formats.h).
// Reads the bytes it is given; prints to stdout (info) and stderr (warnings).
#include "record_formats.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "check_image_data.h"
#include "command.h"
#include "record_layout.h"
#include "support/status.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

namespace fmt = kiv::formats;

bool ParseHex16(const std::string& s, uint16_t* value) {
  std::string digits = s;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  if (digits.empty() || digits.size() > 4 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  *value = uint16_t(std::stoul(digits, nullptr, 16));
  return true;
}

// "unknown", YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SS.mmm, a final Z allowed (the
// time is UTC either way). A date alone leaves the time of day not known.
bool ParseCaptureTime(std::string text, fmt::CaptureTime* t) {
  *t = fmt::CaptureTime{};
  if (text == "unknown") return true;
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  char end = 0;
  bool ok = false;
  if (text.size() == 10) {
    ok = std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &mo, &d, &end) == 3;
  } else if (text.size() == 19) {
    ok =
        std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &end) == 6;
  } else if (text.size() == 23) {
    ok = std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%3u%c", &y, &mo, &d, &h, &mi, &s, &ms,
                     &end) == 7;
  }
  if (!ok || y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      s > 59 || ms > 999)
    return false;
  t->year = uint16_t(y);
  t->month = uint8_t(mo);
  t->day = uint8_t(d);
  if (text.size() > 10) {
    t->hour = uint8_t(h);
    t->minute = uint8_t(mi);
    t->second = uint8_t(s);
    t->millisecond = uint16_t(ms);
  }
  return true;
}

// The compression code of the 2005 layout that the image data check takes; -1 for none.
int CheckCode(fmt::Compression c) {
  switch (c) {
    case fmt::Compression::kRaw:
      return 0;
    case fmt::Compression::kRawBitPacked:
      return 1;
    case fmt::Compression::kWsq:
      return 2;
    case fmt::Compression::kJpeg:
    case fmt::Compression::kJpegLossless:
      return 3;
    case fmt::Compression::kJpeg2000:
    case fmt::Compression::kJpeg2000Lossless:
      return 4;
    case fmt::Compression::kPng:
      return 5;
    case fmt::Compression::kOther:
      break;
  }
  return -1;
}

Finding ToToolFinding(const fmt::Finding& f) {
  Finding out;
  out.severity = f.severity == fmt::Severity::kError ? Severity::kError : Severity::kWarning;
  out.rule = f.rule;
  out.view = f.view;
  out.field = f.field;
  out.offset = f.offset;
  out.message = f.message;
  return out;
}

std::string Plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "2 fingers, 4 views, WSQ": what a record holds, in words.
std::string Contents(const fmt::FingerRecord& r) {
  std::set<uint8_t> fingers;
  std::set<fmt::Compression> compressions;
  for (const fmt::FingerView& v : r.views) {
    fingers.insert(v.finger);
    compressions.insert(v.compression);
  }
  std::string s = Plural(fingers.size(), "finger") + ", " + Plural(r.views.size(), "view");
  for (fmt::Compression c : compressions) s += std::string(", ") + fmt::CompressionName(c);
  return s;
}

std::string QualityText(const fmt::FingerView& v) {
  if (v.quality.empty()) return "none";
  std::string s;
  for (const fmt::QualityBlock& q : v.quality) {
    if (!s.empty()) s += "; ";
    s += std::to_string(q.score);
    if (q.idsKnown)
      s += " (vendor " + fmt::Hex16(q.vendor) + ", algorithm " + fmt::Hex16(q.algorithm) + ")";
  }
  return s;
}

const char* UnitsText(uint8_t units) {
  return units == 1 ? "pixels per inch" : units == 2 ? "pixels per cm" : units == 0 ? "none" : "?";
}

// A field and its value; a byte of the value outside printable ASCII (a transaction's text
// fields may hold any) shows as \xNN, never reaching the terminal as it is.
void Line(const char* field, const std::string& value) {
  std::string shown;
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(u));
    shown += u >= 0x20 && u <= 0x7E && u != '\\' ? std::string(1, c) : std::string(escaped);
  }
  std::printf("  %-28s%s\n", field, shown.c_str());
}

void PrintViewText(const fmt::FingerRecord& r, size_t i) {
  const fmt::FingerView& v = r.views[i];
  if (r.format == fmt::Format::kAnsiNist)
    std::printf("view %zu: Type-%d record (IDC %u) at offset %zu\n", i + 1, v.recordType, v.idc,
                v.headerOffset);
  else
    std::printf("view %zu at offset %zu\n", i + 1, v.headerOffset);
  if (r.format == fmt::Format::kIso2011) {
    const fmt::CaptureTime& t = v.captured;
    char when[64];
    std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(t.year),
                  unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                  unsigned(t.second), unsigned(t.millisecond));
    Line("capture date and time", t.DateKnown() ? when : "not known");
    Line("device technology", std::to_string(v.deviceTechnology));
    Line("device vendor", fmt::Hex16(v.deviceVendor));
    Line("device type", fmt::Hex16(v.deviceType));
    Line("certification blocks", std::to_string(v.certifications.size()));
    Line("representation number", std::to_string(v.representationNumber));
  } else if (r.format != fmt::Format::kAnsiNist) {
    Line("view number", std::to_string(v.viewNumber));
  }
  if (r.format == fmt::Format::kAnsiNist && v.recordType == 14) {
    Line("source agency", v.sourceAgency);
    Line("capture date", v.captureDate);
  }
  Line("finger position", std::to_string(v.finger));
  Line("impression type", std::to_string(v.impression));
  Line("quality", QualityText(v));
  Line("scale units", std::to_string(v.scaleUnits) + " (" + UnitsText(v.scaleUnits) + ")");
  Line("scan resolution", std::to_string(v.scanH) + " x " + std::to_string(v.scanV));
  Line("image resolution", std::to_string(v.imageH) + " x " + std::to_string(v.imageV));
  Line("bit depth", std::to_string(v.bitDepth));
  Line("compression", fmt::CompressionName(v.compression));
  Line("size", std::to_string(v.width) + " x " + std::to_string(v.height));
  Line("image data", Plural(v.data.size(), "byte"));
  if (!v.extendedData.empty()) Line("extended data", Plural(v.extendedData.size(), "byte"));
}

}  // namespace

void AddFormatWriteOptions(CLI::App* c, FormatArgs* a) {
  c->add_option("--product-id", a->productId,
                "ansi381: the CBEFF product ID, OWNER:TYPE in hex (default 4B56:0001, or an "
                "ANSI source's own non-zero one)")
      ->type_name("OWNER:TYPE");
  c->add_option("--capture-time", a->captureTime,
                "iso2011, an2k: the capture date and time, YYYY-MM-DD[THH:MM:SS[.mmm]] or "
                "unknown (default: the source's, else unknown)")
      ->type_name("TIME");
  c->add_option("--device-technology", a->deviceTechnology,
                "iso2011: the capture device technology code (default 0, unknown)")
      ->check(CLI::Range(0, 255).description(""))
      ->type_name("CODE");
  c->add_option("--device-vendor", a->deviceVendor,
                "iso2011: the capture device vendor ID in hex (default 0000, unknown)")
      ->type_name("HEX");
  c->add_option("--quality-vendor", a->qualityVendor,
                "iso2011, an2k: the quality algorithm's vendor ID in hex, for qualities whose "
                "source names no algorithm (default 0000)")
      ->type_name("HEX");
  c->add_option("--quality-algorithm", a->qualityAlgorithm,
                "iso2011, an2k: the quality algorithm's ID in hex, likewise (default 0000)")
      ->type_name("HEX");
  c->add_option("--transaction-type", a->transactionType,
                "an2k: 1.004 TOT (default: the source's, else FIR)")
      ->type_name("TOT");
  c->add_option("--destination", a->destination,
                "an2k: 1.007 DAI, the destination agency (default: the source's, else UNKNOWN)")
      ->type_name("DAI");
  c->add_option("--origin", a->origin,
                "an2k: 1.008 ORI, the originating agency, also each Type-14's SRC (default: the "
                "source's, else UNKNOWN)")
      ->type_name("ORI");
  c->add_option("--control-number", a->control,
                "an2k: 1.009 TCN (default: the source's, else the time of writing, "
                "YYYYMMDDHHMMSS UTC)")
      ->type_name("TCN");
  c->add_option("--date", a->date,
                "an2k: 1.005 DAT, YYYYMMDD (default: the source's, else today, UTC)")
      ->type_name("YYYYMMDD");
}

fmt::WriteOptions FormatWriteOptions(const FormatArgs& a) {
  fmt::WriteOptions o;
  if (!a.productId.empty()) {
    const size_t colon = a.productId.find(':');
    if (colon == std::string::npos || !ParseHex16(a.productId.substr(0, colon), &o.productOwner) ||
        !ParseHex16(a.productId.substr(colon + 1), &o.productType))
      UsageError("--product-id '" + a.productId + "' is not OWNER:TYPE in hex (e.g. 4B56:0001)");
    o.productIdGiven = true;
  }
  if (!a.captureTime.empty()) {
    if (!ParseCaptureTime(a.captureTime, &o.captured))
      UsageError("--capture-time '" + a.captureTime +
                 "' is not YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS[.mmm] or unknown");
    o.capturedGiven = true;
  }
  o.deviceTechnology = uint8_t(a.deviceTechnology);
  const std::pair<const std::string*, uint16_t*> hex[] = {
      {&a.deviceVendor, &o.deviceVendor},
      {&a.qualityVendor, &o.qualityVendor},
      {&a.qualityAlgorithm, &o.qualityAlgorithm}};
  const char* names[] = {"--device-vendor", "--quality-vendor", "--quality-algorithm"};
  for (int i = 0; i < 3; ++i) {
    if (!hex[i].first->empty() && !ParseHex16(*hex[i].first, hex[i].second))
      UsageError(std::string(names[i]) + " '" + *hex[i].first + "' is not 1 to 4 hex digits");
  }
  if (!a.date.empty() &&
      (a.date.size() != 8 || a.date.find_first_not_of("0123456789") != std::string::npos))
    UsageError("--date '" + a.date + "' is not YYYYMMDD");
  o.transactionType = a.transactionType;
  o.destination = a.destination;
  o.origin = a.origin;
  o.control = a.control;
  o.date = a.date;
  return o;
}

std::string FormatFindingText(const fmt::Finding& f) {
  std::string where = f.view == 0 ? "" : "view " + std::to_string(f.view) + " ";
  return where + f.field + ": " + f.message;
}

std::vector<uint8_t> WriteInFormat(const fmt::FingerRecord& record, fmt::Format target,
                                   const fmt::WriteOptions& options, const std::string& output) {
  const fmt::WriteResult w = fmt::WriteRecord(record, target, options);
  std::string errors;
  for (const fmt::Finding& f : w.findings) {
    if (f.severity == fmt::Severity::kWarning)
      PrintWarning(output + ": " + FormatFindingText(f));
    else
      errors += (errors.empty() ? "" : "; ") + FormatFindingText(f);
  }
  if (!w.ok)
    Fail(output + ": cannot write the record as " + std::string(fmt::FormatTitle(target)) + ": " +
         errors);
  return w.bytes;
}

bool DecodeViewImage(const fmt::FingerView& v, uint64_t pixelBudget, Image* image,
                     std::string* reason) {
  const uint64_t pixels = uint64_t{v.width} * v.height;
  switch (v.compression) {
    case fmt::Compression::kRaw:
      if (v.bitDepth != 8) {
        *reason = std::to_string(v.bitDepth) + "-bit uncompressed views are not read";
        return false;
      }
      if (pixels == 0 || v.data.size() != pixels) {
        *reason = std::to_string(v.data.size()) + " bytes of image data for a " +
                  std::to_string(v.width) + "x" + std::to_string(v.height) + " image";
        return false;
      }
      if (pixels > pixelBudget) {
        *reason = "more pixels than --max-pixels allows";
        return false;
      }
      image->width = v.width;
      image->height = v.height;
      image->pixels = v.data;
      return true;
    case fmt::Compression::kWsq: {
      ReadOptions read;
      read.format = ImageFormat::kWsq;
      read.pixelBudget = pixelBudget;
      return DecodeImage(v.data, read, image, reason);
    }
    case fmt::Compression::kJpeg:
    case fmt::Compression::kJpegLossless:
    case fmt::Compression::kJpeg2000:
    case fmt::Compression::kJpeg2000Lossless:
    case fmt::Compression::kPng: {
      // Decoded by the tool's image readers, as the format of the record says.
      ReadOptions read;
      read.format = v.compression == fmt::Compression::kPng ? ImageFormat::kPng
                    : v.compression == fmt::Compression::kJpeg ||
                            v.compression == fmt::Compression::kJpegLossless
                        ? ImageFormat::kJpeg
                        : ImageFormat::kJpeg2000;
      read.pixelBudget = pixelBudget;
      if (!DecodeImage(v.data, read, image, reason)) {
        *reason = std::string(fmt::CompressionName(v.compression)) + " data: " + *reason;
        return false;
      }
      return true;
    }
    case fmt::Compression::kRawBitPacked:
    case fmt::Compression::kOther:
      break;
  }
  *reason = std::string(fmt::CompressionName(v.compression)) + " views are not read";
  return false;
}

bool PlanRecordBudget(const std::vector<fmt::FingerView>& views, uint64_t pixelBudget,
                      RecordBudget* budget, std::string* refusal) {
  uint64_t left = pixelBudget;
  for (size_t i = 0; i < views.size(); ++i) {
    const fmt::FingerView& v = views[i];
    if (v.compression != fmt::Compression::kWsq) continue;
    // A stream that cannot be measured, or a frame the decoder would refuse, costs nothing here:
    // its view fails before anything is allocated for it.
    kiv::WsqStreamShape shape;
    int32_t width = 0, height = 0;
    if (kiv::WsqMeasureStream(v.data.data(), v.data.size(), &shape) != kiv::kOk ||
        kiv::WsqCheckImage(v.data.data(), size_t(shape.length), SIZE_MAX, &width, &height) !=
            kiv::kOk)
      continue;
    const uint64_t cost = kiv::WsqDecodeCost(width, height, shape.filterTaps);
    if (cost > left) {
      *refusal = "view " + std::to_string(i + 1) + " of " + std::to_string(views.size()) +
                 ": the record's WSQ views decode to more than the pixel budget of " +
                 std::to_string(pixelBudget) + " (see --max-pixels)";
      return false;
    }
    left -= cost;
  }
  budget->whole = pixelBudget;
  budget->left = left;
  return true;
}

bool DecodeRecordView(const fmt::FingerView& view, RecordBudget* budget, Image* image,
                      std::string* reason) {
  // WSQ views were counted by the plan; raw views are not decoded, and the other codes not read.
  const fmt::Compression c = view.compression;
  const bool decoder = c == fmt::Compression::kPng || c == fmt::Compression::kJpeg ||
                       c == fmt::Compression::kJpegLossless || c == fmt::Compression::kJpeg2000 ||
                       c == fmt::Compression::kJpeg2000Lossless;
  if (!decoder) return DecodeViewImage(view, budget->whole, image, reason);
  if (!DecodeViewImage(view, budget->left, image, reason)) {
    // The readers name the budget when it is what refused the image.
    if (budget->left < budget->whole && reason->find("(see --max-pixels)") != std::string::npos)
      *reason += ", what the record's budget of " + std::to_string(budget->whole) +
                 " leaves after the views before it";
    return false;
  }
  budget->left -= std::min(budget->left, uint64_t(image->width) * uint64_t(image->height));
  return true;
}

void PrintRecordInfo(const std::vector<uint8_t>& b, const std::string& name, bool json) {
  fmt::ReadResult read = fmt::ReadRecord(b.data(), b.size());
  std::string problem;
  if (json && fmt::RecogniseFormat(b.data(), b.size()) == fmt::Format::kIso2005) {
    // A 2005 record as plain `info` reads it (record_layout.h): a view that runs past the record
    // leaves the views before it, and the command fails after them on the same problem.
    const RecordLayout layout = ReadRecordLayout(b);
    problem = layout.problem;
    if (!read.ok && layout.isRecord && layout.end >= 32) {
      // The record up to those views, its stored length theirs.
      std::vector<uint8_t> before(b.begin(), b.begin() + std::ptrdiff_t(layout.end));
      for (int i = 0; i < 6; ++i) before[8 + i] = uint8_t(uint64_t{layout.end} >> (8 * (5 - i)));
      read = fmt::ReadRecordAs(fmt::Format::kIso2005, before.data(), before.size());
    }
    if (!read.ok && !problem.empty()) Fail(name + ": " + problem);
  }
  if (!read.ok) {
    const fmt::Format format = fmt::RecogniseFormat(b.data(), b.size());
    Fail(name + ": " +
         (format == fmt::Format::kUnknown
              ? std::string("not a finger image record")
              : std::string(fmt::FormatTitle(format)) + ": " +
                    (read.findings.empty() ? "unreadable" : FormatFindingText(read.findings[0]))));
  }
  const fmt::FingerRecord& r = read.record;
  if (json) {
    std::printf("%s\n", fmt::RecordJson(r, b.size()).c_str());
    std::fflush(stdout);
    if (!problem.empty()) Fail(name + ": " + problem);
    return;
  }
  std::printf("%s: %zu bytes, %s\n", name.c_str(), b.size(), fmt::FormatTitle(r.format));
  if (r.format == fmt::Format::kAnsiNist) {
    const fmt::Transaction& t = r.transaction;
    std::printf("Type-1 record\n");
    Line("version (VER)", t.version);
    Line("transaction type (TOT)", t.type);
    Line("date (DAT)", t.date);
    if (!t.priority.empty()) Line("priority (PRY)", t.priority);
    Line("destination (DAI)", t.destination);
    Line("origin (ORI)", t.origin);
    Line("control number (TCN)", t.control);
    if (!t.reference.empty()) Line("control reference (TCR)", t.reference);
    Line("native resolution (NSR)", t.nativeRes + " ppmm");
    Line("nominal resolution (NTR)", t.nominalRes + " ppmm");
    for (const fmt::OtherRecord& o : r.others)
      std::printf("Type-%d record (IDC %u) at offset %zu: %zu bytes\n", o.type, o.idc, o.offset,
                  o.length);
  } else {
    std::printf("general header\n");
    Line("format identifier", "FIR");
    Line("version", r.format == fmt::Format::kIso2011 ? "020" : "010");
    if (r.format == fmt::Format::kAnsi381)
      Line("CBEFF product ID", fmt::Hex16(r.productOwner) + " " + fmt::Hex16(r.productType));
    if (r.format == fmt::Format::kIso2011) {
      Line("representations", std::to_string(r.views.size()));
      Line("certification flag", std::to_string(r.certificationFlag));
    } else {
      Line("capture device ID", std::to_string(r.deviceId));
      Line("acquisition level", std::to_string(r.acquisitionLevel));
      Line("fingers (byte 22)", std::to_string(r.countField));
    }
  }
  for (size_t i = 0; i < r.views.size(); ++i) PrintViewText(r, i);
}

std::vector<RecordViewImage> DecodeRecordViews(const std::vector<uint8_t>& bytes,
                                               const std::string& name, uint64_t pixelBudget) {
  const fmt::ReadResult read = fmt::ReadRecord(bytes.data(), bytes.size());
  const fmt::Format format = fmt::RecogniseFormat(bytes.data(), bytes.size());
  if (!read.ok)
    Fail(name + ": " + fmt::FormatTitle(format) + ": " +
         (read.findings.empty() ? "unreadable" : FormatFindingText(read.findings.front())));
  if (read.record.views.empty()) Fail(name + ": " + fmt::FormatTitle(format) + " holds no views");
  RecordBudget budget;
  std::string refusal;
  if (!PlanRecordBudget(read.record.views, pixelBudget, &budget, &refusal))
    Fail(name + ": " + refusal);
  std::vector<RecordViewImage> views;
  for (size_t i = 0; i < read.record.views.size(); ++i) {
    RecordViewImage v;
    v.finger = read.record.views[i].finger;
    std::string reason;
    if (!DecodeRecordView(read.record.views[i], &budget, &v.image, &reason))
      Fail(name + ": view " + std::to_string(i + 1) + " of " +
           std::to_string(read.record.views.size()) + ": " + reason);
    views.push_back(std::move(v));
  }
  return views;
}

FormatCheck CheckAnyFormat(const uint8_t* bytes, size_t length, const CheckOptions& options) {
  FormatCheck out;
  out.format = fmt::RecogniseFormat(bytes, length);
  if (out.format == fmt::Format::kUnknown || out.format == fmt::Format::kIso2005) {
    // The library's own format, and anything unrecognised, by the record check.
    out.check = CheckRecord(bytes, length, options);
    out.description = length < 32 ? ""
                                  : std::string(fmt::FormatTitle(fmt::Format::kIso2005)) + ", " +
                                        LayoutText(out.check) + ", " +
                                        CompressionText(out.check.compression);
    return out;
  }
  for (const fmt::Finding& f : fmt::CheckRecordBytes(out.format, bytes, length))
    out.check.findings.push_back(ToToolFinding(f));
  const fmt::ReadResult read = fmt::ReadRecordAs(out.format, bytes, length);
  out.description = fmt::FormatTitle(out.format);
  if (!read.ok) return out;
  std::set<uint8_t> fingers;
  for (size_t i = 0; i < read.record.views.size(); ++i) {
    const fmt::FingerView& v = read.record.views[i];
    fingers.insert(v.finger);
    const int code = CheckCode(v.compression);
    if (code < 0) continue;
    ViewImage image;
    image.view = uint32_t(i + 1);
    image.dataOffset = v.dataOffset;
    image.data = bytes + v.dataOffset;
    image.length = v.data.size();
    image.width = v.width;
    image.height = v.height;
    image.compression = uint32_t(code);
    image.depth = v.bitDepth;
    CheckImageData(image, options, &out.check.findings);
  }
  out.check.fingers = uint32_t(fingers.size());
  out.check.views = uint32_t(read.record.views.size());
  out.check.compression =
      read.record.views.empty() ? 0 : uint32_t(CheckCode(read.record.views[0].compression));
  out.description += ", " + Contents(read.record);
  return out;
}

}  // namespace kivfir
