// kivfir check: the conformance report of finger image records (the rules of the record check,
// tools/record_check, and for the other formats their own, record_formats.h). Reads the records; prints one line per finding and a summary line per
// record on stdout, or all of it as JSON. Exit code 0 when no record has an error.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check_record.h"
#include "command.h"
#include "formats/finger_record.h"
#include "read_input.h"
#include "record_formats.h"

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

// The format and contents ("ISO/IEC 19794-4:2005 finger image record, 1 finger x 1 view,
// uncompressed"), the size, then the counts.
std::string Summary(const FormatCheck& checked, size_t bytes) {
  const RecordCheck& check = checked.check;
  std::string s = (checked.description.empty() ? "" : checked.description + ", ") +
                  Counted(bytes, "byte") + ": ";
  const size_t errors = check.Count(Severity::kError);
  const size_t warnings = check.Count(Severity::kWarning);
  if (errors != 0) return s + Counted(errors, "error") + ", " + Counted(warnings, "warning");
  return s + "conforms" + (warnings != 0 ? ", " + Counted(warnings, "warning") : "");
}

std::string JsonRecord(const std::string& path, const FormatCheck& checked, size_t bytes) {
  const RecordCheck& check = checked.check;
  std::string s = "{\"file\": " + JsonString(path) + ", \"bytes\": " + std::to_string(bytes) +
                  ", \"format\": " + JsonString(kiv::formats::FormatKey(checked.format)) +
                  ", \"layout\": " + JsonString(LayoutText(check)) +
                  ", \"fingers\": " + std::to_string(check.fingers) +
                  ", \"viewsPerFinger\": " + std::to_string(check.viewsPerFinger) +
                  ", \"views\": " + std::to_string(check.views) +
                  ", \"compression\": " + std::to_string(check.compression) +
                  ", \"errors\": " + std::to_string(check.Count(Severity::kError)) +
                  ", \"warnings\": " + std::to_string(check.Count(Severity::kWarning)) +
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
      std::printf("%s%s", separator, JsonRecord(path, checked, bytes.size()).c_str());
      continue;
    }
    for (const Finding& f : check.findings) {
      std::printf("%s: %s: %s (byte %zu): %s [%s]\n", path.c_str(), SeverityName(f.severity),
                  FindingLocation(f).c_str(), f.offset, f.message.c_str(), f.rule.c_str());
    }
    if (!a.quiet) std::printf("%s: %s\n", path.c_str(), Summary(checked, bytes.size()).c_str());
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
  c->add_option("--max-pixels", a->check.pixelBudget,
                "Views of more pixels are not decoded, with a warning (default " +
                    std::to_string(a->check.pixelBudget) + ")")
      ->type_name("N");
  return [a] { return RunCheck(*a); };
}

}  // namespace kivfir
