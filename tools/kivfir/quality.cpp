// kivfir quality: the library's quality score and its eight sub-scores for each image, over
// files and folders (recursively), on all cores by default; results in input order, as lines,
// CSV or JSON lines on stdout, failures on stderr; with --map or --map-dir also each image's
// quality map (quality_map.h), drawn from the same estimate. Reads the images; writes the maps.
#include <sys/stat.h>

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
  std::string map;     // --map: the map of the one image
  std::string mapDir;  // --map-dir: a map per image, named after it
};

// The map files of a --map-dir run, one per image in input order: DIR/NAME.map.png after the
// image's file name (stdin for standard input), with -2, -3, ... added to a name that an
// earlier image already took.
std::vector<std::string> MapPaths(const std::string& dir, const std::vector<std::string>& images) {
  std::set<std::string> taken;
  std::vector<std::string> paths;
  for (const std::string& image : images) {
    const std::string name =
        image == "-" ? "stdin" : std::filesystem::path(image).filename().string();
    std::string candidate = name;
    for (int n = 2; !taken.insert(candidate).second; ++n)
      candidate = name + "-" + std::to_string(n);
    paths.push_back((std::filesystem::path(dir) / (candidate + ".map.png")).string());
  }
  return paths;
}

// Draws and writes one map; returns an error line or "".
std::string WriteMap(const std::string& image, const std::string& mapPath, const Image& pixels,
                     const QualityObservation& o) {
  std::vector<uint8_t> png;
  std::string error;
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
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

constexpr const char* kCsvHeader =
    "file,width,height,quality,contrast,clarity,block,dark,consistency,balance,area,minutiae,"
    "error";

void PrintResult(const QualityResult& r, const QualityOptions& a) {
  const kiv::QualityDetails& d = r.details;
  const bool ok = r.error.empty();
  if (a.json) {
    if (ok)
      std::printf(
          "{\"file\": %s, \"width\": %d, \"height\": %d, \"quality\": %d, "
          "\"contrastScore\": %d, \"clarityScore\": %d, \"blockScore\": %d, "
          "\"darkPixelPercent\": %d, \"consistencyScore\": %d, \"balanceScore\": %d, "
          "\"areaScore\": %d, \"minutiaeScore\": %d}\n",
          JsonString(r.path).c_str(), r.width, r.height, r.score, d.contrastScore, d.clarityScore,
          d.blockScore, d.darkPixelPercent, d.consistencyScore, d.balanceScore, d.areaScore,
          d.minutiaeScore);
    else
      std::printf("{\"file\": %s, \"error\": %s}\n", JsonString(r.path).c_str(),
                  JsonString(r.error).c_str());
  } else if (a.csv) {
    if (ok)
      std::printf("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,\n", CsvField(r.path).c_str(), r.width,
                  r.height, r.score, d.contrastScore, d.clarityScore, d.blockScore,
                  d.darkPixelPercent, d.consistencyScore, d.balanceScore, d.areaScore,
                  d.minutiaeScore);
    else
      std::printf("%s,,,,,,,,,,,,%s\n", CsvField(r.path).c_str(), CsvField(r.error).c_str());
  } else if (ok) {
    std::printf(
        "%s: quality %d  contrast %d clarity %d block %d dark %d consistency %d "
        "balance %d area %d minutiae %d\n",
        r.path.c_str(), r.score, d.contrastScore, d.clarityScore, d.blockScore, d.darkPixelPercent,
        d.consistencyScore, d.balanceScore, d.areaScore, d.minutiaeScore);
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
    if (!a.mapDir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(a.mapDir, ec);
      if (ec) Fail("cannot make " + a.mapDir + ": " + ec.message());
    }
    mapPaths = a.map.empty() ? MapPaths(a.mapDir, paths) : std::vector<std::string>{a.map};
    rate.observed = [&](size_t i, const Image& image, const QualityObservation& o) {
      return WriteMap(paths[i], mapPaths[i], image, o);
    };
  }
  const int jobs = a.jobs > 0 ? a.jobs : AvailableCores();
  const Progress progress = StartProgress(paths.size(), a.quiet);
  if (a.csv) std::printf("%s\n", kCsvHeader);
  int status = kExitDone;
  size_t done = 0;
  RateAll(paths, rate, jobs, [&](const QualityResult& r) {
    if (!r.error.empty()) {
      ClearProgress(progress);
      PrintError(r.error);
      status = kExitFailed;
    } else if (!r.warning.empty()) {
      ClearProgress(progress);
      PrintWarning(r.path + ": " + r.warning);
    }
    PrintResult(r, a);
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
  c->add_option("images", a->inputs,
                "Images (PGM, PNG, TIFF, BMP, WSQ, JPEG, JPEG 2000, raw with --size), folders "
                "(their image files, recursively), - for standard input")
      ->required()
      ->type_name("IMAGE|DIR");
  CLI::Option* json = c->add_flag("--json", a->json, "One JSON object per line");
  c->add_flag("--csv", a->csv, "CSV with a header line")->excludes(json);
  AddWholeNumber(c, "-j,--jobs", &a->jobs, 1, 1024, "Images rated at once (default: all cores)");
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
  AddQuiet(c, &a->quiet);
  c->footer(
      "The score runs from -4 to 99; an image scoring 0 or below cannot be stored in a record.\n"
      "Sub-scores are raw measures, not percentages, and can exceed 100. A blank or\n"
      "non-fingerprint image scores about 50, since the score rates ridge flow where there is\n"
      "any.");

  return [a] { return RunQuality(*a); };
}

}  // namespace kivfir
