// kivfir quality: the library's quality score and its eight sub-scores for each image, over
// files and folders (recursively), on all cores by default; results in input order, as lines,
// CSV or JSON lines on stdout, failures on stderr. Reads the images.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "progress.h"
#include "quality_batch.h"
#include "read_input.h"

namespace kivfir {
namespace {

struct QualityOptions {
  std::vector<std::string> inputs;  // files and folders
  bool json = false;
  bool csv = false;
  bool quiet = false;
  int jobs = 0;  // 0: all cores
  RateOptions rate;
};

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
  std::vector<std::string> paths;
  for (const std::string& input : a.inputs) {
    struct stat st;
    if (input != "-" && stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string error;
      if (!ImagesBelow(input, &paths, &error)) Fail(error);
    } else {
      paths.push_back(input);
    }
  }
  if (paths.empty()) Fail("no images found in " + a.inputs.front());
  const int jobs = a.jobs > 0 ? a.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
  const Progress progress = StartProgress(paths.size(), a.quiet);
  if (a.csv) std::printf("%s\n", kCsvHeader);
  int status = kExitDone;
  size_t done = 0;
  RateAll(paths, a.rate, jobs, [&](const QualityResult& r) {
    if (!r.error.empty()) {
      ClearProgress(progress);
      PrintError(r.error);
      status = kExitFailed;
    } else if (r.statedPpi != 0 && std::fabs(r.statedPpi - 500) > 1) {
      ClearProgress(progress);
      PrintWarning(r.path + " states " + std::to_string(int(r.statedPpi + 0.5)) +
                   " ppi; it is rated as 500 ppi");
    }
    PrintResult(r, a);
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
                "Images (PGM, PNG, TIFF, BMP, WSQ, raw with --size), folders (their image "
                "files, recursively), - for standard input")
      ->required()
      ->type_name("IMAGE|DIR");
  CLI::Option* json = c->add_flag("--json", a->json, "One JSON object per line");
  c->add_flag("--csv", a->csv, "CSV with a header line")->excludes(json);
  c->add_option("-j,--jobs", a->jobs, "Images rated at once (default: all cores)")
      ->check(CLI::Range(1, 1024).description(""))
      ->type_name("N");
  AddImageInputOptions(c, &a->rate.input);
  AddQuiet(c, &a->quiet);
  c->footer(
      "The score runs from -4 to 99; an image scoring 0 or below cannot be stored in a record.\n"
      "Sub-scores are raw measures, not percentages, and can exceed 100. A blank or\n"
      "non-fingerprint image scores about 50, since the score rates ridge flow where there is\n"
      "any.");

  return [a] { return RunQuality(*a); };
}

}  // namespace kivfir
