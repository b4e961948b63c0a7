// kivfir report: rates images (files, or the image files below folders) on all cores and writes
// one HTML page with their scores, thumbnails, quality maps and the files that could not be rated
// (report_page.h). By default the thumbnails and maps are files in a folder beside the page,
// REPORT.maps/ for REPORT.html, each written by the worker that rated its image, so that memory
// does not grow with the number of images; --inline puts them into the page instead. Reads the
// images; writes the page and the folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "picture_png.h"
#include "progress.h"
#include "quality_batch.h"
#include "quality_map_svg.h"
#include "report_page.h"
#include "write_output.h"

namespace kivfir {
namespace {

// Thumbnails fit this box: about 160 pixels on their long side.
constexpr int kThumbnailSide = 160;

struct ReportOptions {
  std::vector<std::string> inputs;  // files and folders
  std::string output;
  bool quiet = false;
  bool inlined = false;  // --inline: the pictures in the page
  int jobs = 0;          // 0: all cores
  RateOptions rate;
};

// The folder of the pictures: REPORT.maps beside REPORT.html (or REPORT.htm, or any other name).
std::string PicturesFolder(const std::string& page) {
  const std::filesystem::path path(page);
  const std::string extension = path.extension().string();
  std::filesystem::path folder = path;
  if (extension == ".html" || extension == ".htm") folder.replace_extension();
  return folder.string() + ".maps";
}

// The pictures of one image, drawn on the worker that rated it: kept in the entry (inline), or
// written as the entry's two files (linked).
std::string DrawPictures(const std::string& path, const Image& image, const QualityObservation& o,
                         const std::string& mapFile, const std::string& thumbnailFile,
                         ReportEntry* e) {
  std::string error;
  std::vector<uint8_t> map, thumbnail;
  // Linked maps are SVG (the browser draws the overlays), inline ones the PNG quality --map draws.
  if (mapFile.empty()) {
    if (!QualityMapPng(image.pixels.data(), o, MapTitle(path), &map, &error))
      return "no pictures: " + error;
  } else {
    const std::string svg = QualityMapSvg(image.pixels.data(), o, MapTitle(path));
    map.assign(svg.begin(), svg.end());
  }
  if (!EncodeThumbnailPng(image.width, image.height, image.pixels.data(), kThumbnailSide,
                          kThumbnailSide, &thumbnail, &error))
    return "no pictures: " + error;
  const double scale =
      std::min({1.0, kThumbnailSide / double(image.width), kThumbnailSide / double(image.height)});
  e->thumbnailWidth = std::max(1, int(image.width * scale + 0.5));
  e->thumbnailHeight = std::max(1, int(image.height * scale + 0.5));
  size_t foreground = 0;
  for (uint8_t m : o.foregroundMask) foreground += m != 0;
  e->foregroundPercent =
      o.foregroundMask.empty() ? 0 : 100.0 * double(foreground) / double(o.foregroundMask.size());
  for (const ObservedMinutia& m : o.minutiae) ++(m.ending ? e->endings : e->bifurcations);
  for (const SingularPoint& p : o.singularPoints)
    ++(p.kind == SingularKind::kDelta ? e->deltas : e->cores);
  if (mapFile.empty()) {
    e->mapPng = std::move(map);
    e->thumbnailPng = std::move(thumbnail);
    return "";
  }
  if (!WriteOutput(mapFile, map, &error) || !WriteOutput(thumbnailFile, thumbnail, &error))
    return "no pictures: " + error;
  return "";
}

int RunReport(const ReportOptions& a) {
  if (a.output == "-" && !a.inlined)
    UsageError("a report on standard output cannot link its pictures; give --inline");
  if (!PicturesAvailable()) Fail("this kivfir was built without cairo and writes no reports");
  const std::vector<std::string> paths = ExpandImageInputs(a.inputs);
  if (paths.empty()) Fail("no images found in " + a.inputs.front());
  RefuseOutputAmongInputs(a.output, paths);
  std::vector<std::string> mapFiles(paths.size()), thumbnailFiles(paths.size());
  std::vector<std::string> mapHrefs(paths.size()), thumbnailHrefs(paths.size());
  if (!a.inlined) {
    const std::string folder = PicturesFolder(a.output);
    // Hrefs are relative to the page: the folder's own name, then the picture's.
    const std::string base = std::filesystem::path(folder).filename().string();
    const std::vector<std::string> maps = MapFileNames(folder, paths, ".map.svg");
    const std::vector<std::string> thumbnails = MapFileNames(folder, paths, ".thumb.png");
    // No picture may replace an image, by its name or through a link.
    std::vector<std::string> pictures = maps;
    pictures.insert(pictures.end(), thumbnails.begin(), thumbnails.end());
    RefuseOutputsAmongInputs(pictures, paths);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) Fail("cannot make " + folder + ": " + ec.message());
    for (size_t i = 0; i < paths.size(); ++i) {
      mapFiles[i] = maps[i];
      thumbnailFiles[i] = thumbnails[i];
      mapHrefs[i] = HrefOf(base + "/" + std::filesystem::path(maps[i]).filename().string());
      thumbnailHrefs[i] =
          HrefOf(base + "/" + std::filesystem::path(thumbnails[i]).filename().string());
    }
  }
  std::vector<ReportEntry> entries(paths.size());
  RateOptions rate = a.rate;
  rate.observed = [&](size_t i, const Image& image, const QualityObservation& o) {
    return DrawPictures(paths[i], image, o, mapFiles[i], thumbnailFiles[i], &entries[i]);
  };
  const int jobs = a.jobs > 0 ? a.jobs : DefaultJobs(a.rate.input.pixelBudget);
  const Progress progress = StartProgress(paths.size(), a.quiet);
  size_t done = 0, failed = 0;
  RateAll(paths, rate, jobs, [&](const QualityResult& r) {
    ReportEntry& e = entries[done];
    e.file = r.path;
    e.width = r.width;
    e.height = r.height;
    e.score = r.score;
    e.details = r.details;
    e.mapHref = mapHrefs[done];
    e.thumbnailHref = thumbnailHrefs[done];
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
  if (!a.quiet)
    std::fprintf(a.output == "-" ? stderr : stdout, "%s: %zu image%s rated, %zu not rated%s\n",
                 OutputName(a.output).c_str(), rated, rated == 1 ? "" : "s", failed,
                 a.inlined ? "" : (", pictures in " + PicturesFolder(a.output)).c_str());
  return failed == 0 ? kExitDone : kExitFailed;
}

}  // namespace

CommandRun DefineReport(CLI::App* kivfir) {
  auto a = std::make_shared<ReportOptions>();
  CLI::App* c = kivfir->add_subcommand(
      "report",
      "One HTML page over many images: the scores' histogram, median and quartiles, a table "
      "of the scores and what the estimate found that filters and sorts, thumbnails that open "
      "the quality maps (files in REPORT.maps/ beside the page, or --inline), and the files "
      "not rated");
  c->add_option("inputs", a->inputs,
                "Images (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG 2000, raw with --size), folders "
                "(their image files, recursively)")
      ->required()
      ->type_name("IMAGE|DIR");
  c->add_option("-o,--output", a->output,
                "The page to write; its pictures go to the folder beside it, REPORT.maps for "
                "REPORT.html (- for standard output, with --inline)")
      ->required()
      ->type_name("HTML");
  c->add_flag("--inline", a->inlined,
              "Put the thumbnails and maps into the page as data (one file that stands alone; "
              "for a few hundred images at most)");
  AddWholeNumber(c, "-j,--jobs", &a->jobs, 1, 1024,
                 "Images rated at once (default: all cores, but no more than the memory available "
                 "holds budgets of --max-pixels)");
  AddImageInputOptions(c, &a->rate.input);
  AddResolutionOptions(c, &a->rate.input);
  AddQuiet(c, &a->quiet);
  return [a] { return RunReport(*a); };
}

}  // namespace kivfir
