// kivfir quality: the library's quality score and its eight sub-scores for each image, one line
// (or one JSON object) per image on stdout. Reads the images.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "progress.h"
#include "quality/core/estimate_image_quality.h"

namespace kivfir {
namespace {

struct QualityOptions {
  std::vector<std::string> images;
  bool json = false;
  bool quiet = false;
  RawSize size;
};

// The outcome for one image: its scores, or the one-line reason it has none.
struct QualityResult {
  std::string path;
  int width = 0, height = 0;
  int score = 0;
  kiv::QualityDetails details{};
  std::string error;  // empty when rated
};

QualityResult RateImage(const std::string& path, const QualityOptions& a) {
  QualityResult r;
  r.path = path;
  Image image;
  if (!ReadImage(path, a.size.width, a.size.height, &image, &r.error)) return r;
  r.width = image.width;
  r.height = image.height;
  const int code = kiv::EstimateImageQuality(image.width, image.height, image.pixels.data(),
                                             &r.score, &r.details);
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
  const Progress progress = StartProgress(a.images.size(), a.quiet);
  int status = kExitDone;
  if (a.json) std::printf("[\n");
  bool first = true;
  for (size_t i = 0; i < a.images.size(); ++i) {
    const QualityResult r = RateImage(a.images[i], a);
    if (!r.error.empty()) {
      ClearProgress(progress);
      PrintError(r.error);
      status = kExitFailed;
    } else {
      PrintResult(r, a, first);
      first = false;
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
  AddRawSize(c, &a->size);
  AddQuiet(c, &a->quiet);
  return [a] { return RunQuality(*a); };
}

}  // namespace kivfir
