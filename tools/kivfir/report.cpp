// kivfir report: rates images (files, or the image files below folders) on all cores and writes
// one HTML page with their scores, thumbnails, quality maps and the files that could not be rated
// (report_page.h). By default the thumbnails and maps are files in a folder beside the page,
// REPORT.maps/ for REPORT.html, each written by the worker that rated its image, so that memory
// does not grow with the number of images; --inline puts them into the page instead. Reads the
// images; writes the page and the folder.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// The name of an image's pictures: its file name ("stdin" for standard input), -N added for N
// above 1.
std::string PictureName(const std::string& path, uint32_t suffix) {
  const std::string name = path == "-" ? "stdin" : std::filesystem::path(path).filename().string();
  return suffix <= 1 ? name : name + "-" + std::to_string(suffix);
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
  } else if (!WriteOutput(mapFile, QualityMapSvg(image.pixels.data(), o, MapTitle(path)), &error)) {
    return "no pictures: " + error;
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
  if (!WriteOutput(thumbnailFile, thumbnail, &error)) return "no pictures: " + error;
  return "";
}

// The names of the images' pictures in the folder: NAME after each image's file name, with -2,
// -3, ... added to a name an earlier image took; kept as the number added (1: none), so that
// the list stays small.
std::vector<uint32_t> PictureNameSuffixes(const std::vector<std::string>& paths) {
  std::set<std::string> taken;
  std::vector<uint32_t> suffixes;
  suffixes.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::string name = PictureName(path, 1);
    uint32_t n = 1;
    while (!taken.insert(n == 1 ? name : name + "-" + std::to_string(n)).second) ++n;
    suffixes.push_back(n);
  }
  return suffixes;
}

int RunReport(const ReportOptions& a) {
  if (a.output == "-" && !a.inlined)
    UsageError("a report on standard output cannot link its pictures; give --inline");
  if (!PicturesAvailable()) Fail("this kivfir was built without cairo and writes no reports");
  const std::vector<std::string> paths = ExpandImageInputs(a.inputs);
  if (paths.empty()) Fail("no images found in " + a.inputs.front());
  RefuseOutputAmongInputs(a.output, paths);
  const std::string folder = a.inlined ? "" : PicturesFolder(a.output);
  // Hrefs are relative to the page: the folder's own name, then the picture's.
  const std::string base = std::filesystem::path(folder).filename().string();
  std::vector<uint32_t> suffixes;
  if (!a.inlined) {
    suffixes = PictureNameSuffixes(paths);
    // No picture may replace an image, by its name or through a link.
    std::vector<std::string> pictures;
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string name = PictureName(paths[i], suffixes[i]);
      pictures.push_back(folder + "/" + name + ".map.svg");
      pictures.push_back(folder + "/" + name + ".thumb.png");
    }
    RefuseOutputsAmongInputs(pictures, paths);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) Fail("cannot make " + folder + ": " + ec.message());
  }
  // What a worker drew for an image, until the image's turn comes; inline, every entry.
  std::mutex lock;
  std::map<size_t, ReportEntry> drawn;
  RateOptions rate = a.rate;
  rate.observed = [&](size_t i, const Image& image, const QualityObservation& o) {
    ReportEntry e;
    std::string mapFile, thumbnailFile;
    if (!a.inlined) {
      const std::string name = PictureName(paths[i], suffixes[i]);
      mapFile = folder + "/" + name + ".map.svg";
      thumbnailFile = folder + "/" + name + ".thumb.png";
      e.mapHref = HrefOf(base + "/" + name + ".map.svg");
      e.thumbnailHref = HrefOf(base + "/" + name + ".thumb.png");
    }
    const std::string error = DrawPictures(paths[i], image, o, mapFile, thumbnailFile, &e);
    std::lock_guard<std::mutex> guard(lock);
    drawn[i] = std::move(e);
    return error;
  };
  ReportRows rows;
  // Linked, the rows wait in a temporary file; inline, the entries stay for the maps.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> rowFile(a.inlined ? nullptr : std::tmpfile(),
                                                          std::fclose);
  if (!a.inlined && rowFile == nullptr)
    Fail(std::string("cannot make a temporary file for the report's rows: ") +
         std::strerror(errno));
  rows.file = rowFile.get();
  std::vector<ReportEntry> inlined;
  const int jobs = a.jobs > 0 ? a.jobs : DefaultJobs(a.rate.input.pixelBudget);
  const Progress progress = StartProgress(paths.size(), a.quiet);
  size_t done = 0, failed = 0;
  RateAll(paths, rate, jobs, [&](const QualityResult& r) {
    ReportEntry e;
    {
      std::lock_guard<std::mutex> guard(lock);
      const auto found = drawn.find(done);
      if (found != drawn.end()) {
        e = std::move(found->second);
        drawn.erase(found);
      }
    }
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
    AddReportEntry(&rows, e, done);
    if (a.inlined) inlined.push_back(std::move(e));
    StepProgress(progress, ++done);
  });
  if (rows.writeFailed) Fail("cannot keep the report's rows in a temporary file");
  std::string error;
  const std::string head = ReportPageHead(rows), tail = ReportPageTail(rows, inlined);
  const bool written = a.inlined ? WriteOutput(a.output, head + rows.text + tail, &error)
                                 : WriteOutputParts(a.output, head, rows.file, tail, &error);
  if (!written) Fail(error);
  const size_t rated = paths.size() - failed;
  if (!a.quiet)
    std::fprintf(a.output == "-" ? stderr : stdout, "%s: %zu image%s rated, %zu not rated%s\n",
                 OutputName(a.output).c_str(), rated, rated == 1 ? "" : "s", failed,
                 a.inlined ? "" : (", pictures in " + folder).c_str());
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
  AddRequired(c, "inputs", &a->inputs,
              "Images (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG 2000, raw with --size), folders "
              "(their image files, recursively)",
              "IMAGE|DIR");
  AddRequired(c, "-o,--output", &a->output,
              "The page to write; its pictures go to the folder beside it, REPORT.maps for "
              "REPORT.html (- for standard output, with --inline)",
              "HTML");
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
