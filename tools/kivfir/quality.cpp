// kivfir quality: the library's quality score and its eight sub-scores for each image, over
// files and folders (recursively), on all cores by default; results in input order, as lines,
// CSV or JSON lines on stdout, failures on stderr; with --map or --map-dir also each image's
// quality map (quality_map.h), drawn from the same estimate. Reads the images; writes the maps.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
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
#include "quality_records.h"
#include "read_input.h"
#include "write_output.h"

namespace kivfir {
namespace {

struct QualityOptions {
  std::vector<std::string> inputs;  // files and folders
  bool json = false;
  bool csv = false;
  bool quiet = false;
  int jobs = 0;  // 0: all cores
  RateOptions rate;
  std::string map;          // --map: the map of the one image
  std::string mapDir;       // --map-dir: a map per image, named after it
  std::string minutiaeDir;  // --minutiae: an .xyt file per image, named after it
};

// The minutiae of one rating as NBIS's .xyt lines, "x y theta quality": x and y in pixels from
// the top left (y down), theta in whole degrees counter-clockwise from +x as the image is seen
// (the layout mindtct -m1 writes), and for quality the image's score clamped to 0..100 (the
// estimator rates no minutia on its own).
std::string XytText(const kiv::RatedImage& rated) {
  const int quality = std::max(0, std::min(100, rated.score));
  std::string text;
  for (int i = 0; i < rated.minutiaeCount; ++i) {
    const kiv::FoundMinutia& m = rated.minutiae[i];
    const int theta = int(std::lround(kiv::DirectionDegrees(m.direction))) % 360;
    text += std::to_string(m.x) + " " + std::to_string(m.y) + " " + std::to_string(theta) + " " +
            std::to_string(quality) + "\n";
  }
  return text;
}

// Draws and writes one map; returns an error line or "".
std::string WriteMap(const std::string& image, const std::string& mapPath, const Image& pixels,
                     const QualityObservation& o) {
  std::vector<uint8_t> png;
  std::string error;
  // The short circuit means that nothing is written when drawing fails; `error` then holds the
  // reason from whichever step failed.
  if (!QualityMapPng(pixels.pixels.data(), o, MapTitle(image), &png, &error) ||
      !WriteOutput(mapPath, png, &error))
    return image + ": no map: " + error;
  return "";
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    // Doubling the quote keeps it from ending the field: a"b,c is written as "a""b,c".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// What the estimate found, by the same names in CSV and JSON.
constexpr const char* kCsvHeader =
    "file,width,height,quality,contrast,clarity,block,dark,consistency,balance,area,minutiae,"
    "foreground_pixels,minutiae_count,endings,bifurcations,cores,deltas,no_foreground,error";

void PrintResult(const QualityResult& r, const QualityOptions& a) {
  const kiv::QualityDetails& d = r.details;
  const kiv::RatedImage& f = r.rated;
  const bool ok = r.error.empty();
  const long long foreground = static_cast<long long>(f.foregroundPixels);
  const int endings = f.Endings(), bifurcations = f.minutiaeCount - endings;
  if (a.json) {
    if (ok)
      std::printf(
          "{\"file\": %s, \"width\": %d, \"height\": %d, \"quality\": %d, "
          "\"contrastScore\": %d, \"clarityScore\": %d, \"blockScore\": %d, "
          "\"darkPixelPercent\": %d, \"consistencyScore\": %d, \"balanceScore\": %d, "
          "\"areaScore\": %d, \"minutiaeScore\": %d, \"foreground_pixels\": %lld, "
          "\"minutiae_count\": %d, \"endings\": %d, \"bifurcations\": %d, \"cores\": %d, "
          "\"deltas\": %d, \"no_foreground\": %s}\n",
          JsonString(r.path).c_str(), r.width, r.height, r.score, d.contrastScore, d.clarityScore,
          d.blockScore, d.darkPixelPercent, d.consistencyScore, d.balanceScore, d.areaScore,
          d.minutiaeScore, foreground, f.minutiaeCount, endings, bifurcations, f.Cores(),
          f.Deltas(), f.NoForeground() ? "true" : "false");
    else
      std::printf("{\"file\": %s, \"error\": %s}\n", JsonString(r.path).c_str(),
                  JsonString(r.error).c_str());
  } else if (a.csv) {
    if (ok)
      std::printf("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%lld,%d,%d,%d,%d,%d,%d,\n",
                  CsvField(r.path).c_str(), r.width, r.height, r.score, d.contrastScore,
                  d.clarityScore, d.blockScore, d.darkPixelPercent, d.consistencyScore,
                  d.balanceScore, d.areaScore, d.minutiaeScore, foreground, f.minutiaeCount,
                  endings, bifurcations, f.Cores(), f.Deltas(), f.NoForeground() ? 1 : 0);
    else
      std::printf("%s,,,,,,,,,,,,,,,,,,,%s\n", CsvField(r.path).c_str(), CsvField(r.error).c_str());
  } else if (ok) {
    std::printf(
        "%s: quality %d  contrast %d clarity %d block %d dark %d consistency %d "
        "balance %d area %d minutiae %d%s\n",
        r.path.c_str(), r.score, d.contrastScore, d.clarityScore, d.blockScore, d.darkPixelPercent,
        d.consistencyScore, d.balanceScore, d.areaScore, d.minutiaeScore,
        f.NoForeground() ? "  (no foreground found: blank or not a fingerprint)" : "");
  }
  std::fflush(stdout);
}

int RunQuality(const QualityOptions& a) {
  const std::vector<std::string> paths = ExpandImageInputs(a.inputs);
  if (paths.empty()) Fail("no images found in " + a.inputs.front());
  RateOptions rate = a.rate;
  std::vector<std::string> mapPaths;
  if (!a.map.empty() || !a.mapDir.empty()) {
    if (!a.map.empty() && paths.size() != 1)
      UsageError("--map draws the map of one image; use --map-dir for several");
    if (a.map == "-") UsageError("--map needs a file: standard output carries the scores");
    if (!PicturesAvailable()) Fail("this kivfir was built without cairo and draws no maps");
    if (!a.map.empty()) RefuseOutputAmongInputs(a.map, paths);
    mapPaths =
        a.map.empty() ? MapFileNames(a.mapDir, paths, ".map.png") : std::vector<std::string>{a.map};
    if (!a.mapDir.empty()) {
      // No map may replace an image, by its name or through a link.
      RefuseOutputsAmongInputs(mapPaths, paths);
      std::error_code ec;
      std::filesystem::create_directories(a.mapDir, ec);
      if (ec) Fail("cannot make " + a.mapDir + ": " + ec.message());
    }
    rate.observed = [&](size_t i, const Image& image, const QualityObservation& o) {
      return WriteMap(paths[i], mapPaths[i], image, o);
    };
  }
  std::vector<std::string> xytPaths;
  if (!a.minutiaeDir.empty()) {
    xytPaths = MapFileNames(a.minutiaeDir, paths, ".xyt", true);
    RefuseOutputsAmongInputs(xytPaths, paths);
    std::error_code ec;
    std::filesystem::create_directories(a.minutiaeDir, ec);
    if (ec) Fail("cannot make " + a.minutiaeDir + ": " + ec.message());
  }
  // One input is rated on this thread whatever the number of jobs; only more need the cores and
  // the memory counted.
  const int jobs = a.jobs > 0         ? a.jobs
                   : paths.size() > 1 ? DefaultJobs(a.rate.input.pixelBudget)
                                      : 1;
  const Progress progress = StartProgress(paths.size(), a.quiet);
  if (a.csv) std::printf("%s\n", kCsvHeader);
  int status = kExitDone;
  size_t done = 0;
  RateInputs(paths, rate, jobs, [&](const QualityResult& r) {
    if (!r.error.empty()) {
      ClearProgress(progress);
      PrintError(r.error);
      status = kExitFailed;
    } else if (!r.warning.empty()) {
      ClearProgress(progress);
      PrintWarning(r.path + ": " + r.warning);
    }
    PrintResult(r, a);
    if (!xytPaths.empty() && r.error.empty()) {
      const std::string text = XytText(r.rated);
      std::string error;
      if (!WriteOutput(xytPaths[done], std::vector<uint8_t>(text.begin(), text.end()), &error)) {
        ClearProgress(progress);
        PrintError(r.path + ": no minutiae file: " + error);
        status = kExitFailed;
      }
    }
    if (!r.observedError.empty()) {
      ClearProgress(progress);
      PrintError(r.observedError);
      status = kExitFailed;
    }
    StepProgress(progress, ++done);
  });
  return status;
}

}  // namespace

CommandRun DefineQuality(CLI::App* kivfir) {
  auto a = std::make_shared<QualityOptions>();
  CLI::App* c =
      kivfir->add_subcommand("quality", "The quality score and the eight sub-scores of each image");
  AddRequired(c, "images", &a->inputs,
              "Images (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG 2000, raw with --size), finger "
              "image records (each view rated), folders (their image files, recursively), - "
              "for standard input",
              "IMAGE|DIR");
  CLI::Option* json = c->add_flag("--json", a->json, "One JSON object per line");
  c->add_flag("--csv", a->csv, "CSV with a header line")->excludes(json);
  AddWholeNumber(c, "-j,--jobs", &a->jobs, 1, 1024,
                 "Images rated at once (default: all cores, but no more than the memory available "
                 "holds budgets of --max-pixels)");
  AddImageInputOptions(c, &a->rate.input);
  AddResolutionOptions(c, &a->rate.input);
  c->add_option("--map", a->map,
                "Also draw the image's quality map: the image with its foreground, ridge "
                "directions, cores, deltas and minutiae, and its scores (one image only)")
      ->type_name("OUT.png");
  c->add_option("--map-dir", a->mapDir,
                "Also draw each image's quality map into DIR, as NAME.map.png after the image's "
                "file name (made if missing)")
      ->type_name("DIR")
      ->excludes("--map");
  c->add_option("--minutiae", a->minutiaeDir,
                "Also write each image's minutiae into DIR as NAME.xyt after the image's file "
                "name without its extension, one \"x y theta quality\" line per minutia (made "
                "if missing)")
      ->type_name("DIR");
  AddQuiet(c, &a->quiet);
  c->footer(
      "The score runs from -4 to 99; an image scoring 0 or below cannot be stored in a record.\n"
      "Sub-scores are raw measures, not percentages, and can exceed 100. A blank or\n"
      "non-fingerprint image scores about 50, since the score rates ridge flow where there is\n"
      "any: no_foreground (foreground_pixels 0) says the estimator found no print.\n"
      ".xyt files: x y from the top left, theta in degrees counter-clockwise, and the image's\n"
      "score (0..100) as every minutia's quality.");

  return [a] { return RunQuality(*a); };
}

}  // namespace kivfir
