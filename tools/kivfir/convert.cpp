// kivfir convert: a finger image record of any of the four formats (ISO/IEC 19794-4:2005 and
// 2011, ANSI/INCITS 381-2004, ANSI/NIST-ITL), recognised by its content, written in another.
// Image data is carried byte for byte; a field the target cannot hold is named in a warning, a
// value it forbids fails the conversion, and what the source lacks comes from the options.
// Reads the record, writes the converted one.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "formats/finger_record.h"
#include "read_input.h"
#include "record_formats.h"
#include "write_output.h"

namespace kivfir {
namespace {

namespace fmt = kiv::formats;

struct ConvertOptions {
  std::string input;
  std::string output;
  std::string to;
  std::string headerCount = "fingers";
  FormatArgs format;
  uint64_t readLimit = kDefaultReadLimit;
  bool quiet = false;
};

int RunConvert(const ConvertOptions& a) {
  RefuseOutputAmongInputs(a.output, {a.input});
  fmt::WriteOptions options = FormatWriteOptions(a.format);
  options.countViews = a.headerCount == "views";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadInput(a.input, a.readLimit, &bytes, &error)) Fail(error);
  const std::string name = InputName(a.input);
  const fmt::Format from = fmt::RecogniseFormat(bytes.data(), bytes.size());
  if (from == fmt::Format::kUnknown) Fail(name + ": not a finger image record");
  const fmt::ReadResult read = fmt::ReadRecordAs(from, bytes.data(), bytes.size());
  if (!read.ok)
    Fail(name + ": " + fmt::FormatTitle(from) + ": " +
         (read.findings.empty() ? "unreadable" : FormatFindingText(read.findings.front())));
  const fmt::Format to = fmt::FormatFromKey(a.to);
  const std::string out = OutputName(a.output);
  const std::vector<uint8_t> converted = WriteInFormat(read.record, to, options, out);
  if (!WriteOutput(a.output, converted, &error)) Fail(error);
  FILE* summary = a.output == "-" ? stderr : stdout;
  if (!a.quiet)
    std::fprintf(summary, "%s: %s, %zu view%s, %zu bytes, from %s (%s)\n", out.c_str(),
                 fmt::FormatTitle(to), read.record.views.size(),
                 read.record.views.size() == 1 ? "" : "s", converted.size(), name.c_str(),
                 fmt::FormatTitle(from));
  return kExitDone;
}

}  // namespace

CommandRun DefineConvert(CLI::App* kivfir) {
  auto a = std::make_shared<ConvertOptions>();
  CLI::App* c = kivfir->add_subcommand(
      "convert", "A record of one format in another: iso2005, ansi381, iso2011, an2k");
  c->footer(
      "Formats: iso2005 (ISO/IEC 19794-4:2005), ansi381 (ANSI/INCITS 381-2004), iso2011\n"
      "(ISO/IEC 19794-4:2011), an2k (ANSI/NIST-ITL: Type-1, Type-2 and one Type-14 per view).\n"
      "The input's format is recognised by its content. Images are carried byte for byte; a\n"
      "field the target cannot hold is named in a warning, a value it forbids is an error.");
  AddRequired(c, "record", &a->input, "The record to convert, - for standard input", "RECORD");
  AddRequired(c, "-o,--output", &a->output, "The converted record, - for standard output", "OUT");
  AddChoice(c, "--to", &a->to, {"iso2005", "ansi381", "iso2011", "an2k"},
            "The target format: iso2005, ansi381, iso2011 or an2k", "FORMAT")
      ->required();
  AddChoice(c, "--header-count", &a->headerCount, {"fingers", "views"},
            "iso2005: byte 18 holds the number of fingers (default) or of views", "fingers|views");
  AddFormatWriteOptions(c, &a->format);
  AddReadLimit(c, &a->readLimit);
  AddQuiet(c, &a->quiet);
  return [a] { return RunConvert(*a); };
}

}  // namespace kivfir
