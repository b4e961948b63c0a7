// kivfir report: rates images (files, or the image files of folders) and writes one
// self-contained HTML page with their scores, thumbnails, quality maps and the files that could
// not be rated (report_page.h). Reads the images; writes the page.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "picture_png.h"
#include "progress.h"
#include "quality_observation.h"
#include "report_page.h"

namespace kivfir {
namespace {

// Thumbnails fit this box.
constexpr int kThumbnailWidth = 120;
constexpr int kThumbnailHeight = 80;

struct ReportOptions {
  std::vector<std::string> inputs;
  std::string output;
  bool quiet = false;
  RawSize size;
};

// A folder stands for its image files (by extension, hidden files left out), sorted by name; it
// is not searched below its first level. A file stands for itself whatever its name, so that an
// unreadable one is reported.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!std::filesystem::is_directory(input, ec)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(input, ec)) {
      const std::string name = entry.path().filename().string();
      std::error_code fileError;
      if (name.empty() || name[0] == '.' || !entry.is_regular_file(fileError)) continue;
      if (FormatFromPath(name) == ImageFormat::kUnknown) continue;
      found.push_back(entry.path().string());
    }
    if (ec) Fail("cannot list " + input + ": " + ec.message());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ReportEntry RateForReport(const std::string& path, const ReportOptions& a) {
  ReportEntry e;
  e.file = path;
  Image image;
  if (!ReadImage(path, a.size.width, a.size.height, &image, &e.reason)) return e;
  e.width = image.width;
  e.height = image.height;
  const QualityObservation o = ObserveQuality(image.width, image.height, image.pixels.data());
  if (o.code == kiv::kEstimateUnsupportedSize) {
    e.reason = std::to_string(image.width) + "x" + std::to_string(image.height) +
               " is too small to rate (at least " + std::to_string(kiv::kMinimumEstimateWidth) +
               "x" + std::to_string(kiv::kMinimumEstimateHeight) + ")";
    return e;
  }
  if (o.code != kiv::kEstimateOk) {
    e.reason = "out of memory";
    return e;
  }
  e.score = o.score;
  e.details = o.details;
  if (!QualityMapPng(image.pixels.data(), o, FileName(path), &e.mapPng, &e.reason) ||
      !EncodeThumbnailPng(image.width, image.height, image.pixels.data(), kThumbnailWidth,
                          kThumbnailHeight, &e.thumbnailPng, &e.reason))
    return e;
  return e;
}

int RunReport(const ReportOptions& a) {
  if (!PicturesAvailable()) Fail("this kivfir was built without cairo and writes no reports");
  const std::vector<std::string> files = ExpandInputs(a.inputs);
  if (files.empty()) Fail("no image files in " + a.inputs[0]);
  const Progress progress = StartProgress(files.size(), a.quiet);
  std::vector<ReportEntry> entries;
  size_t failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    entries.push_back(RateForReport(files[i], a));
    ReportEntry& e = entries.back();
    if (!e.reason.empty()) {
      ++failed;
      ClearProgress(progress);
      // Reading errors name the file already; the page shows the reason beside the file name.
      const std::string prefix = e.file + ": ";
      const bool named = e.reason.find(e.file) != std::string::npos;
      PrintError(named ? e.reason : prefix + e.reason);
      if (e.reason.compare(0, prefix.size(), prefix) == 0)
        e.reason = e.reason.substr(prefix.size());
    }
    StepProgress(progress, i + 1);
  }
  const std::string html = BuildReportHtml(entries);
  std::string error;
  if (!WriteFileAtomically(a.output, reinterpret_cast<const uint8_t*>(html.data()), html.size(),
                           &error))
    Fail(error);
  std::printf("%s: %zu image%s rated, %zu not rated\n", a.output.c_str(), files.size() - failed,
              files.size() - failed == 1 ? "" : "s", failed);
  return failed == 0 ? kExitDone : kExitFailed;
}

}  // namespace

CommandRun DefineReport(CLI::App* kivfir) {
  auto a = std::make_shared<ReportOptions>();
  CLI::App* c = kivfir->add_subcommand(
      "report",
      "One self-contained HTML page: a sortable table of the images' scores with thumbnails "
      "that open their quality maps, a histogram of the scores, and the files not rated");
  c->add_option("inputs", a->inputs,
                "Images, or folders whose image files (by extension, not searched further "
                "down) are rated")
      ->required()
      ->type_name("IMAGE|DIR");
  c->add_option("-o,--output", a->output, "The page to write")->required()->type_name("HTML");
  AddRawSize(c, &a->size);
  AddQuiet(c, &a->quiet);
  return [a] { return RunReport(*a); };
}

}  // namespace kivfir
