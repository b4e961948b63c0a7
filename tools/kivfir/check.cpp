// kivfir check: the conformance report of finger image records (the rules of the record check,
// tools/record_check, and for the other formats their own, record_formats.h). Reads the records;
// prints one line per finding and a summary line per record on stdout, or all of it as JSON. Exit
// code 0 when no record has an error.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check_record.h"
#include "command.h"
#include "formats/finger_record.h"
#include "read_input.h"
#include "record/record_format.h"
#include "record_formats.h"
#include "support/byte_order.h"

namespace kivfir {
namespace {

struct CheckCommandOptions {
  std::vector<std::string> records;
  bool json = false;
  bool quiet = false;
  bool rules = false;
  uint64_t readLimit = kDefaultReadLimit;
  CheckOptions check;
};

std::string Counted(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The general header's resolutions as they are: "500 ppi" when scan and image resolutions agree
// on both axes, else "scan 1000x1000 ppi, image 500x500 ppi" (ppcm for scale units 2).
struct Resolutions {
  const char* unit;
  uint32_t scanH, scanV, imageH, imageV;
};

Resolutions ResolutionsOf(const std::vector<uint8_t>& b) {
  const uint8_t* h = b.data();
  const uint8_t units = h[kiv::kHeaderScaleUnits];
  return {units == 2   ? "ppcm"
          : units == 1 ? "ppi"
                       : "(unknown unit)",
          kiv::ReadBigEndian16(h + kiv::kHeaderScanResolution),
          kiv::ReadBigEndian16(h + kiv::kHeaderScanResolution + 2),
          kiv::ReadBigEndian16(h + kiv::kHeaderImageResolution),
          kiv::ReadBigEndian16(h + kiv::kHeaderImageResolution + 2)};
}

std::string ResolutionText(const Resolutions& r) {
  const std::string unit = std::string(" ") + r.unit;
  if (r.scanH == r.scanV && r.imageH == r.imageV && r.scanH == r.imageH)
    return std::to_string(r.scanH) + unit;
  return "scan " + std::to_string(r.scanH) + "x" + std::to_string(r.scanV) + unit + ", image " +
         std::to_string(r.imageH) + "x" + std::to_string(r.imageV) + unit;
}

// The format and contents ("ISO/IEC 19794-4:2005 finger image record, 1 finger x 1 view,
// uncompressed, 500 ppi"), the size, then the counts.
std::string Summary(const FormatCheck& checked, const std::vector<uint8_t>& record) {
  const RecordCheck& check = checked.check;
  const size_t bytes = record.size();
  const bool own = checked.format == kiv::formats::Format::kIso2005 ||
                   checked.format == kiv::formats::Format::kUnknown;
  std::string s = bytes < 32 ? Counted(bytes, "byte") + ": "
                  : own ? std::string(kiv::formats::FormatTitle(kiv::formats::Format::kIso2005)) +
                              ", " + LayoutText(check) + ", " + CompressionText(check.compression) +
                              ", " + ResolutionText(ResolutionsOf(record)) + ", " +
                              Counted(bytes, "byte") + ": "
                        : checked.description + ", " + Counted(bytes, "byte") + ": ";
  const size_t errors = check.Count(Severity::kError);
  const size_t warnings = check.Count(Severity::kWarning);
  const size_t notes = check.Count(Severity::kNote);
  if (errors != 0) return s + Counted(errors, "error") + ", " + Counted(warnings, "warning");
  return s + "conforms" + (warnings != 0 ? ", " + Counted(warnings, "warning") : "") +
         (notes != 0 ? ", " + Counted(notes, "note") : "");
}

std::string JsonRecord(const std::string& path, const FormatCheck& checked,
                       const std::vector<uint8_t>& record) {
  const RecordCheck& check = checked.check;
  const size_t bytes = record.size();
  std::string resolution;
  // The general header's resolutions of the library's format (the others' are in each view).
  if (bytes >= 32 && (checked.format == kiv::formats::Format::kIso2005 ||
                      checked.format == kiv::formats::Format::kUnknown)) {
    const Resolutions r = ResolutionsOf(record);
    resolution = ", \"resolutionUnit\": " + JsonString(r.unit) + ", \"scanResolution\": [" +
                 std::to_string(r.scanH) + ", " + std::to_string(r.scanV) +
                 "], \"imageResolution\": [" + std::to_string(r.imageH) + ", " +
                 std::to_string(r.imageV) + "]";
  }
  std::string s = "{\"file\": " + JsonString(path) + ", \"bytes\": " + std::to_string(bytes) +
                  ", \"format\": " + JsonString(kiv::formats::FormatKey(checked.format)) +
                  ", \"layout\": " + JsonString(LayoutText(check)) +
                  ", \"fingers\": " + std::to_string(check.fingers) +
                  ", \"viewsPerFinger\": " + std::to_string(check.viewsPerFinger) +
                  ", \"views\": " + std::to_string(check.views) +
                  ", \"compression\": " + std::to_string(check.compression) + resolution +
                  ", \"errors\": " + std::to_string(check.Count(Severity::kError)) +
                  ", \"warnings\": " + std::to_string(check.Count(Severity::kWarning)) +
                  ", \"notes\": " + std::to_string(check.Count(Severity::kNote)) +
                  ", \"findings\": [";
  for (size_t i = 0; i < check.findings.size(); ++i) {
    const Finding& f = check.findings[i];
    s += std::string(i == 0 ? "" : ", ") +
         "{\"severity\": " + JsonString(SeverityName(f.severity)) +
         ", \"rule\": " + JsonString(f.rule) + ", \"view\": " + std::to_string(f.view) +
         ", \"field\": " + JsonString(f.field) + ", \"offset\": " + std::to_string(f.offset) +
         ", \"location\": " + JsonString(FindingLocation(f)) +
         ", \"message\": " + JsonString(f.message) + "}";
  }
  return s + "]}";
}

int RunCheck(const CheckCommandOptions& a) {
  if (a.rules) {
    for (const CheckRule& rule : CheckRules()) std::printf("%-18s %s\n", rule.name, rule.text);
    std::printf(
        "\nANSI/INCITS 381-2004, ISO/IEC 19794-4:2011 and ANSI/NIST-ITL records, by "
        "their own rules (then the image data as above):\n");
    for (const kiv::formats::FormatRule& rule : kiv::formats::FormatRules())
      std::printf("%-21s %s\n", rule.name, rule.text);
    if (a.records.empty()) return kExitDone;
  }
  if (a.records.empty()) UsageError("check needs at least one RECORD");
  int status = kExitDone;
  if (a.json) std::printf("[");
  for (size_t i = 0; i < a.records.size(); ++i) {
    const std::string path = InputName(a.records[i]);
    std::vector<uint8_t> bytes;
    std::string error;
    const char* separator = i == 0 ? "\n  " : ",\n  ";
    if (!ReadInput(a.records[i], a.readLimit, &bytes, &error)) {
      PrintError(error);
      if (a.json)
        std::printf("%s{\"file\": %s, \"unreadable\": %s}", separator, JsonString(path).c_str(),
                    JsonString(error).c_str());
      status = kExitFailed;
      continue;
    }
    const FormatCheck checked = CheckAnyFormat(bytes.data(), bytes.size(), a.check);
    const RecordCheck& check = checked.check;
    if (check.Count(Severity::kError) != 0) status = kExitFailed;
    if (a.json) {
      std::printf("%s%s", separator, JsonRecord(path, checked, bytes).c_str());
      continue;
    }
    for (const Finding& f : check.findings) {
      // Notes tell about a record that conforms: -q keeps only errors and warnings.
      if (a.quiet && f.severity == Severity::kNote) continue;
      std::printf("%s: %s: %s (byte %zu): %s [%s]\n", path.c_str(), SeverityName(f.severity),
                  FindingLocation(f).c_str(), f.offset, f.message.c_str(), f.rule.c_str());
    }
    if (!a.quiet) std::printf("%s: %s\n", path.c_str(), Summary(checked, bytes).c_str());
    std::fflush(stdout);
  }
  if (a.json) std::printf("%s]\n", a.records.empty() ? "" : "\n");
  return status;
}

}  // namespace

CommandRun DefineCheck(CLI::App* kivfir) {
  auto a = std::make_shared<CheckCommandOptions>();
  CLI::App* c = kivfir->add_subcommand(
      "check",
      "Conformance report of finger image records (ISO/IEC 19794-4:2005 or 2011, ANSI/INCITS "
      "381-2004, ANSI/NIST-ITL, recognised by their content): one line per finding with its "
      "severity and place, then a summary line per record naming its format. Exit code 0 when "
      "no record has an error");
  c->add_option("records", a->records, "The finger image records")->type_name("RECORD");
  c->add_flag("--json", a->json, "The findings as JSON: one object per record");
  c->add_flag("--rules", a->rules, "List the rules the check applies");
  AddQuiet(c, &a->quiet);
  AddReadLimit(c, &a->readLimit);
  AddWholeNumber(c, "--max-pixels", &a->check.pixelBudget, 1, INT64_MAX,
                 "Views of more pixels are not decoded, with a warning (default " +
                     std::to_string(a->check.pixelBudget) + ")");
  return [a] { return RunCheck(*a); };
}

}  // namespace kivfir
