// kivfir sample: a synthetic fingerprint-like image (the kiv_sample generator), written to a file.
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "generate_sample.h"
#include "image_io.h"
#include "quality/estimate_image_quality.h"
#include "write_output.h"

namespace kivfir {
namespace {

struct SampleOptions {
  std::string output;
  int width = kivsample::kSampleWidth;
  int height = kivsample::kSampleHeight;
  long seed = 1;
  bool quiet = false;
};

int RunSample(const SampleOptions& a) {
  const ImageFormat format = OutputImageFormat(a.output);
  kivsample::SampleImage sample = kivsample::GenerateSample(a.width, a.height, uint32_t(a.seed));
  Image image;
  image.width = sample.width;
  image.height = sample.height;
  image.pixels = std::move(sample.pixels);
  SaveImage(a.output, image, format);
  if (!a.quiet)
    std::fprintf(a.output == "-" ? stderr : stdout, "%s: synthetic fingerprint, %dx%d\n",
                 OutputName(a.output).c_str(), image.width, image.height);
  return kExitDone;
}

}  // namespace

CommandRun DefineSample(CLI::App* kivfir) {
  auto a = std::make_shared<SampleOptions>();
  CLI::App* c = kivfir->add_subcommand("sample", "A synthetic fingerprint-like image");
  AddRequired(c, "-o,--output", &a->output,
              "The image to write (format from the extension; - writes PGM to standard output)",
              "IMAGE");
  AddWholeNumber(c, "--width", &a->width, kiv::kMinimumEstimateWidth, 4096,
                 "Width, " + std::to_string(kiv::kMinimumEstimateWidth) + "..4096 (default 400)",
                 "W");
  AddWholeNumber(c, "--height", &a->height, kiv::kMinimumEstimateHeight, 4096,
                 "Height, " + std::to_string(kiv::kMinimumEstimateHeight) + "..4096 (default 500)",
                 "H");
  AddWholeNumber(c, "--seed", &a->seed, 0, 0x7FFFFFFF, "Seed of the generator (default 1)");
  AddQuiet(c, &a->quiet);
  return [a] { return RunSample(*a); };
}

}  // namespace kivfir
