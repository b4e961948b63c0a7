// kivfir quality: the library's quality score and its eight sub-scores for each image, one line
// (or one JSON object) per image on stdout; with --map or --map-dir also each image's quality
// map (quality_map.h), drawn from the same estimate. Reads the images; writes the maps.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "picture_png.h"
#include "progress.h"
#include "quality_observation.h"
#include "quality/core/estimate_image_quality.h"

namespace kivfir {
namespace {

struct QualityOptions {
  std::vector<std::string> images;
  bool json = false;
  bool quiet = false;
  RawSize size;
  std::string map;     // --map: the map of the one image
  std::string mapDir;  // --map-dir: a map per image, named after it
};

// The outcome for one image: its scores, or the one-line reason it has none.
struct QualityResult {
  std::string path;
  int width = 0, height = 0;
  int score = 0;
  kiv::QualityDetails details{};
  std::string error;  // empty when rated
  std::string mapError;  // the map could not be drawn or written
};

// The map files of a --map-dir run: DIR/NAME.map.png after each image's file name, with -2, -3,
// ... added to a name that an earlier image of the run already took.
std::string MapPath(const std::string& dir, const std::string& image,
                    std::set<std::string>* taken) {
  const std::string name = std::filesystem::path(image).filename().string();
  std::string candidate = name;
  for (int n = 2; !taken->insert(candidate).second; ++n) candidate = name + "-" + std::to_string(n);
  return (std::filesystem::path(dir) / (candidate + ".map.png")).string();
}

void WriteMap(const Image& image, const QualityObservation& o, const std::string& path,
              QualityResult* r) {
  std::vector<uint8_t> png;
  const std::string title = std::filesystem::path(r->path).filename().string();
  if (!QualityMapPng(image.pixels.data(), o, title, &png, &r->mapError) ||
      !WriteFileAtomically(path, png.data(), png.size(), &r->mapError))
    r->mapError = r->path + ": no map: " + r->mapError;
}

// Rates one image; when mapPath is not empty, draws its map from the same estimate.
QualityResult RateImage(const std::string& path, const QualityOptions& a,
                        const std::string& mapPath) {
  QualityResult r;
  r.path = path;
  Image image;
  if (!ReadImage(path, a.size.width, a.size.height, &image, &r.error)) return r;
  r.width = image.width;
  r.height = image.height;
  int code = 0;
  if (mapPath.empty()) {
    code = kiv::EstimateImageQuality(image.width, image.height, image.pixels.data(), &r.score,
                                     &r.details);
  } else {
    const QualityObservation o = ObserveQuality(image.width, image.height, image.pixels.data());
    code = o.code;
    r.score = o.score;
    r.details = o.details;
    if (code == kiv::kEstimateOk) WriteMap(image, o, mapPath, &r);
  }
  if (code == kiv::kEstimateUnsupportedSize)
    r.error = path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
              " is too small (at least " + std::to_string(kiv::kMinimumEstimateWidth) + "x" +
              std::to_string(kiv::kMinimumEstimateHeight) + ")";
  else if (code != 0)
    r.error = path + ": out of memory";
  return r;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void PrintResult(const QualityResult& r, const QualityOptions& a, bool first) {
  const kiv::QualityDetails& d = r.details;
  if (a.json) {
    std::printf(
        "%s  {\"file\": %s, \"width\": %d, \"height\": %d, \"quality\": %d, "
        "\"contrastScore\": %d, \"clarityScore\": %d, \"blockScore\": %d, "
        "\"darkPixelPercent\": %d, \"consistencyScore\": %d, \"balanceScore\": %d, "
        "\"areaScore\": %d, \"minutiaeScore\": %d}",
        first ? "" : ",\n", JsonString(r.path).c_str(), r.width, r.height, r.score, d.contrastScore,
        d.clarityScore, d.blockScore, d.darkPixelPercent, d.consistencyScore, d.balanceScore,
        d.areaScore, d.minutiaeScore);
  } else {
    std::printf(
        "%s: quality %d  contrast %d clarity %d block %d dark %d consistency %d "
        "balance %d area %d minutiae %d\n",
        r.path.c_str(), r.score, d.contrastScore, d.clarityScore, d.blockScore, d.darkPixelPercent,
        d.consistencyScore, d.balanceScore, d.areaScore, d.minutiaeScore);
  }
  std::fflush(stdout);
}

int RunQuality(const QualityOptions& a) {
  if (!a.map.empty() && a.images.size() != 1)
    UsageError("--map draws the map of one image; use --map-dir for several");
  if ((!a.map.empty() || !a.mapDir.empty()) && !PicturesAvailable())
    Fail("this kivfir was built without cairo and draws no maps");
  if (!a.mapDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(a.mapDir, ec);
    if (ec) Fail("cannot make " + a.mapDir + ": " + ec.message());
  }
  std::set<std::string> takenMapNames;
  const Progress progress = StartProgress(a.images.size(), a.quiet);
  int status = kExitDone;
  if (a.json) std::printf("[\n");
  bool first = true;
  for (size_t i = 0; i < a.images.size(); ++i) {
    const std::string mapPath =
        !a.map.empty() ? a.map
        : a.mapDir.empty() ? std::string()
                           : MapPath(a.mapDir, a.images[i], &takenMapNames);
    const QualityResult r = RateImage(a.images[i], a, mapPath);
    if (!r.error.empty()) {
      ClearProgress(progress);
      PrintError(r.error);
      status = kExitFailed;
    } else {
      PrintResult(r, a, first);
      first = false;
    }
    if (!r.mapError.empty()) {
      ClearProgress(progress);
      PrintError(r.mapError);
      status = kExitFailed;
    }
    StepProgress(progress, i + 1);
  }
  if (a.json) std::printf("%s]\n", first ? "" : "\n");
  return status;
}

}  // namespace

CommandRun DefineQuality(CLI::App* kivfir) {
  auto a = std::make_shared<QualityOptions>();
  CLI::App* c =
      kivfir->add_subcommand("quality", "The quality score and the eight sub-scores of each image");
  c->add_option("images", a->images, "Images (PGM, PNG, TIFF, BMP, WSQ, raw with --size)")
      ->required()
      ->type_name("IMAGE");
  c->add_flag("--json", a->json, "A JSON array of one object per image");
  c->add_option("--map", a->map,
                "Also draw the image's quality map: the image with its foreground, ridge "
                "directions, cores, deltas and minutiae, and its scores (one image only)")
      ->type_name("OUT.png");
  c->add_option("--map-dir", a->mapDir,
                "Also draw each image's quality map into DIR, as NAME.map.png after the image's "
                "file name (made if missing)")
      ->type_name("DIR")
      ->excludes("--map");
  AddRawSize(c, &a->size);
  AddQuiet(c, &a->quiet);
  return [a] { return RunQuality(*a); };
}

}  // namespace kivfir
