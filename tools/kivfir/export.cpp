// kivfir export: one finger image record from grey images, all of one size, raw or WSQ, each
// view rated by the library's estimator; with --to another format than the library's, the
// library's record converted (record_formats.h). Reads the images, writes the record.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"
#include "api/export_raw_to_iso.h"
#include "api/rate_image.h"
#include "check_record.h"
#include "command.h"
#include "formats/finger_record.h"
#include "image_io.h"
#include "progress.h"
#include "quality/estimate_image_quality.h"
#include "record/record_views.h"
#include "record_formats.h"
#include "write_output.h"

namespace kivfir {
namespace {

struct ExportOptions {
  std::vector<std::string> images;
  std::string output;
  bool wsq = false, rolled = false, quiet = false;
  int finger = -1;
  std::vector<int> fingers;
  // Byte 18 of the general header: the number of fingers (as the library writes), or the
  // number of views, for readers that take it so.
  std::string headerCount = "fingers";
  bool allowNoForeground = false;
  ReadOptions input;
  // The record's format: the library's (iso2005), or another one converted from it.
  std::string to = "iso2005";
  FormatArgs format;
};

// A finger position code of the record format; anything else is a usage error naming the option.
int FingerCode(const std::string& option, const std::string& text) {
  const int code = int(ParseWholeNumber(option, text, 0, 255));
  if (!IsStandardFingerPosition(uint32_t(code)))
    throw CLI::ValidationError(
        option, text + " is not a finger position (" + kStandardFingerPositions + ")");
  return code;
}

// Codes separated by commas, each a finger position, no finger twice (its views would carry
// the same view numbers).
std::vector<int> ParseFingerList(const std::string& list) {
  std::vector<int> codes;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    const int code = FingerCode("--fingers", item);
    if (std::find(codes.begin(), codes.end(), code) != codes.end())
      throw CLI::ValidationError("--fingers", "finger " + item +
                                                  " is listed twice; give a finger once, its "
                                                  "views as the images that follow");
    codes.push_back(code);
    if (comma == std::string::npos) return codes;
    start = comma + 1;
  }
}

// The export's estimator: the library's rating, which also says whether it found a foreground.
// Unless allowed, the first image without one stops the export (the rest is never rated).
struct ForegroundGate {
  bool allow = false;
  uint32_t rated = 0;
  uint32_t refused = 0;  // the 1-based image without a foreground, 0 when none
};

kiv::Status RateForExport(void* context, int width, int height, const uint8_t* pixels, int* quality,
                          kiv::QualityDetails* details) {
  ForegroundGate* gate = static_cast<ForegroundGate*>(context);
  ++gate->rated;
  kiv::RatedImage rated;
  const kiv::Status status = kiv::RateImage(width, height, size_t(width), pixels, &rated);
  if (status != kiv::kOk) return status;
  *quality = rated.score;
  *details = rated.details;
  if (rated.NoForeground() && !gate->allow) {
    gate->refused = gate->rated;
    return kiv::kBadArgument;  // the gate's own refusal, told apart by refused
  }
  return kiv::kOk;
}

int RunExport(const ExportOptions& a) {
  const size_t count = a.images.size();
  const std::vector<int> positions =
      a.fingers.empty() ? std::vector<int>{a.finger < 0 ? 0 : a.finger} : a.fingers;
  if (count % positions.size() != 0)
    UsageError(std::to_string(count) + " images cannot be split evenly among " +
               std::to_string(positions.size()) + " fingers");
  const size_t views = count / positions.size();
  if (count > 255)
    UsageError("a record holds at most 255 images, " + std::to_string(count) + " given");

  RefuseOutputAmongInputs(a.output, a.images);
  const kiv::formats::WriteOptions formatOptions = FormatWriteOptions(a.format);
  const Progress progress = StartProgress(count, a.quiet);
  std::vector<Image> images;
  images.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    images.push_back(LoadImage(a.images[i], a.input));
    if (images[i].width != images[0].width || images[i].height != images[0].height) {
      ClearProgress(progress);
      Fail("wrong size: " + a.images[i] + " is " + std::to_string(images[i].width) + "x" +
           std::to_string(images[i].height) + ", the first image " +
           std::to_string(images[0].width) + "x" + std::to_string(images[0].height) +
           " (all images of a record share one size)");
    }
    StepProgress(progress, i + 1);
  }
  if (images[0].width < kiv::kMinimumEstimateWidth ||
      images[0].height < kiv::kMinimumEstimateHeight)
    Fail("images of " + std::to_string(images[0].width) + "x" + std::to_string(images[0].height) +
         " are too small (at least " + std::to_string(kiv::kMinimumEstimateWidth) + "x" +
         std::to_string(kiv::kMinimumEstimateHeight) + ")");

  std::vector<std::vector<ExportRawSample>> samples(positions.size());
  std::vector<ExportRawFinger> fingers(positions.size());
  for (size_t f = 0; f < positions.size(); ++f) {
    for (size_t v = 0; v < views; ++v) {
      ExportRawSample s{};
      s.pixels = images[f * views + v].pixels.data();
      samples[f].push_back(s);
    }
    fingers[f] = ExportRawFinger{};
    fingers[f].fingerPosition = uint8_t(positions[f]);
    fingers[f].samples = samples[f].data();
  }
  ExportRawSet set{};
  set.fingerCount = uint8_t(positions.size());
  set.samplesPerFinger = uint8_t(views);
  set.width = images[0].width;
  set.height = images[0].height;
  set.fingers = fingers.data();

  uint8_t* record = nullptr;
  uint32_t length = 0;
  ForegroundGate gate;
  gate.allow = a.allowNoForeground;
  kiv::ExportEstimator estimator;
  estimator.estimate = RateForExport;
  estimator.context = &gate;
  kiv::ExportFault fault;
  const kiv::Status status =
      kiv::ExportSet(&set, &record, &length, a.rolled ? 1 : 0, a.wsq ? 1 : 0, estimator, &fault);
  if (gate.refused != 0)
    Fail(a.images[gate.refused - 1] +
         ": no foreground found: it looks blank or not like a fingerprint "
         "(--allow-no-foreground stores it anyway)");
  if (status != kiv::kOk) {
    std::string named = kiv::StatusName(status);
    if (fault.image != 0)
      named = "image " + std::to_string(fault.image) + " of " + std::to_string(fault.images) +
              " (" + a.images[fault.image - 1] + "): " + named;
    if (status == kiv::kImageScoreOutOfRange)
      named += ": images scoring 0 or below cannot be stored";
    Fail("the library refused the record: " + named);
  }
  std::vector<uint8_t> bytes(record, record + length);
  VeltAPI_FreeExportISOData(record);
  if (a.headerCount == "views") bytes[kiv::kHeaderFingerCount] = uint8_t(count);
  // Quality of each view, read back from the record's view headers.
  std::vector<uint8_t> quality;
  size_t offset = kiv::kGeneralHeaderSize;
  uint32_t viewLength = 0;
  for (size_t i = 0; i < count && kiv::MeasureRecordView(bytes.data(), bytes.size(), offset,
                                                         &viewLength) == kiv::kOk;
       ++i) {
    quality.push_back(bytes[offset + kiv::kViewQuality]);
    offset += viewLength;
  }
  // Another format: the library's record converted, its images carried as they are.
  const kiv::formats::Format target = kiv::formats::FormatFromKey(a.to);
  if (target != kiv::formats::Format::kIso2005) {
    const kiv::formats::ReadResult read =
        kiv::formats::ReadRecordAs(kiv::formats::Format::kIso2005, bytes.data(), bytes.size());
    if (!read.ok) Fail("the library's record does not read back");
    // The acquisition level is the library's own choice, not a field of the images: the other
    // formats do not miss it.
    kiv::formats::FingerRecord record = read.record;
    record.acquisitionLevel = 0;
    bytes = WriteInFormat(record, target, formatOptions, OutputName(a.output));
  }
  std::string error;
  const bool written = WriteOutput(a.output, bytes, &error);
  if (!written) Fail(error);
  // The summary goes to stderr when the record itself goes to standard output.
  FILE* out = a.output == "-" ? stderr : stdout;
  if (a.quiet) return kExitDone;
  const std::string title = target == kiv::formats::Format::kIso2005
                                ? ""
                                : std::string(kiv::formats::FormatTitle(target)) + ", ";
  std::fprintf(out, "%s: %s%zu bytes, %zu finger%s x %zu view%s, %dx%d, %s\n",
               OutputName(a.output).c_str(), title.c_str(), bytes.size(), positions.size(),
               positions.size() == 1 ? "" : "s", views, views == 1 ? "" : "s", images[0].width,
               images[0].height, a.wsq ? "WSQ (0.75 bpp requested)" : "uncompressed");
  for (size_t i = 0; i < quality.size(); ++i)
    std::fprintf(out, "  view %zu (finger %d, view %zu): quality %u  %s\n", i + 1,
                 positions[i / views], i % views + 1, quality[i], a.images[i].c_str());
  return kExitDone;
}

}  // namespace

CommandRun DefineExport(CLI::App* kivfir) {
  auto a = std::make_shared<ExportOptions>();
  CLI::App* c = kivfir->add_subcommand("export", "One record from images of one size");
  c->footer(
      "Without --fingers all images are views of one finger (position --finger, default 0).\n"
      "With --fingers the images are split evenly among the listed fingers in order: with 6\n"
      "images and --fingers 2,3 images 1-3 are views 1-3 of finger 2 and images 4-6 views 1-3\n"
      "of finger 3.");
  AddRequired(c, "images", &a->images,
              "Images (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG 2000, raw with --size), - for "
              "standard input",
              "IMAGE");
  AddRequired(c, "-o,--output", &a->output, "The record to write, - for standard output", "RECORD");
  c->add_flag("--wsq", a->wsq, "WSQ-compress the views (0.75 bits per pixel)");
  c->add_flag("--rolled", a->rolled, "Mark the views as rolled impressions (default plain)");
  CLI::Option* finger =
      c->add_option_function<std::string>(
           "--finger", [a](const std::string& text) { a->finger = FingerCode("--finger", text); },
           std::string("Finger position code of all images (") + kStandardFingerPositions + ")")
          ->type_name("CODE");
  c->add_option_function<std::string>(
       "--fingers", [a](const std::string& list) { a->fingers = ParseFingerList(list); },
       "Finger position codes, the images split evenly among them")
      ->type_name("CODE,CODE,...")
      ->excludes(finger);
  AddChoice(c, "--header-count", &a->headerCount, {"fingers", "views"},
            "Byte 18 of the general header: fingers (default, the number of fingers) or "
            "views (the number of views, for readers that take it so)",
            "fingers|views");
  c->add_flag("--allow-no-foreground", a->allowNoForeground,
              "Store images in which the estimator finds no foreground (blank, or not a "
              "fingerprint), which export refuses otherwise");
  AddChoice(c, "--to", &a->to, {"iso2005", "ansi381", "iso2011", "an2k"},
            "The record's format: iso2005 (default, the library's record), ansi381, "
            "iso2011 or an2k",
            "FORMAT");
  AddFormatWriteOptions(c, &a->format);
  AddImageInputOptions(c, &a->input);
  AddResolutionOptions(c, &a->input);
  AddQuiet(c, &a->quiet);
  return [a] { return RunExport(*a); };
}

}  // namespace kivfir
