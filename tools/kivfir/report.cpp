// kivfir report: rates images (files, or the image files below folders) on all cores and writes
// one self-contained HTML page with their scores, thumbnails, quality maps and the files that
// could not be rated (report_page.h). Reads the images; writes the page.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "picture_png.h"
#include "progress.h"
#include "quality_batch.h"
#include "report_page.h"
#include "write_output.h"

namespace kivfir {
namespace {

// Thumbnails fit this box.
constexpr int kThumbnailWidth = 120;
constexpr int kThumbnailHeight = 80;

struct ReportOptions {
  std::vector<std::string> inputs;  // files and folders
  std::string output;
  bool quiet = false;
  int jobs = 0;  // 0: all cores
  RateOptions rate;
};

// The pictures of one image, drawn on the worker that rated it.
std::string DrawPictures(const std::string& path, const Image& image, const QualityObservation& o,
                         ReportEntry* e) {
  std::string error;
  if (!QualityMapPng(image.pixels.data(), o, MapTitle(path), &e->mapPng, &error) ||
      !EncodeThumbnailPng(image.width, image.height, image.pixels.data(), kThumbnailWidth,
                          kThumbnailHeight, &e->thumbnailPng, &error))
    return "no pictures: " + error;
  return "";
}

int RunReport(const ReportOptions& a) {
  if (!PicturesAvailable()) Fail("this kivfir was built without cairo and writes no reports");
  const std::vector<std::string> paths = ExpandImageInputs(a.inputs);
  if (paths.empty()) Fail("no images found in " + a.inputs.front());
  RefuseOutputAmongInputs(a.output, paths);
  std::vector<ReportEntry> entries(paths.size());
  RateOptions rate = a.rate;
  rate.observed = [&](size_t i, const Image& image, const QualityObservation& o) {
    return DrawPictures(paths[i], image, o, &entries[i]);
  };
  const int jobs = a.jobs > 0 ? a.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
  const Progress progress = StartProgress(paths.size(), a.quiet);
  size_t done = 0, failed = 0;
  RateAll(paths, rate, jobs, [&](const QualityResult& r) {
    ReportEntry& e = entries[done];
    e.file = r.path;
    e.width = r.width;
    e.height = r.height;
    e.score = r.score;
    e.details = r.details;
    e.reason = !r.error.empty() ? r.error : r.observedError;
    if (!e.reason.empty()) {
      ++failed;
      ClearProgress(progress);
      // Reading errors name the file already; the page shows the reason beside the file name.
      const std::string prefix = e.file + ": ";
      const bool named = e.reason.find(e.file) != std::string::npos;
      PrintError(named ? e.reason : prefix + e.reason);
      if (e.reason.compare(0, prefix.size(), prefix) == 0) e.reason.erase(0, prefix.size());
    } else if (!r.warning.empty()) {
      ClearProgress(progress);
      PrintWarning(r.path + ": " + r.warning);
    }
    StepProgress(progress, ++done);
  });
  const std::string html = BuildReportHtml(entries);
  std::string error;
  if (!WriteOutput(a.output, std::vector<uint8_t>(html.begin(), html.end()), &error)) Fail(error);
  const size_t rated = paths.size() - failed;
  if (!a.quiet || failed != 0)
    std::fprintf(a.output == "-" ? stderr : stdout, "%s: %zu image%s rated, %zu not rated\n",
                 OutputName(a.output).c_str(), rated, rated == 1 ? "" : "s", failed);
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
                "Images (PGM, PNG, TIFF, BMP, WSQ, raw with --size), folders (their image files, "
                "recursively)")
      ->required()
      ->type_name("IMAGE|DIR");
  c->add_option("-o,--output", a->output, "The page to write (- for standard output)")
      ->required()
      ->type_name("HTML");
  AddWholeNumber(c, "-j,--jobs", &a->jobs, 1, 1024, "Images rated at once (default: all cores)");
  AddImageInputOptions(c, &a->rate.input);
  AddResolutionOptions(c, &a->rate.input);
  AddQuiet(c, &a->quiet);
  return [a] { return RunReport(*a); };
}

}  // namespace kivfir
