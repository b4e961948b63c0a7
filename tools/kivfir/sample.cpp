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
  std::fprintf(a.output == "-" ? stderr : stdout, "%s: synthetic fingerprint, %dx%d\n",
               OutputName(a.output).c_str(), image.width, image.height);
  return kExitDone;
}

}  // namespace

CommandRun DefineSample(CLI::App* kivfir) {
  auto a = std::make_shared<SampleOptions>();
  CLI::App* c = kivfir->add_subcommand("sample", "A synthetic fingerprint-like image");
  c->add_option("-o,--output", a->output,
                "The image to write (format from the extension; - writes PGM to standard output)")
      ->required()
      ->type_name("IMAGE");
  c->add_option("--width", a->width,
                "Width, " + std::to_string(kiv::kMinimumEstimateWidth) + "..4096 (default 400)")
      ->check(CLI::Range(kiv::kMinimumEstimateWidth, 4096).description(""))
      ->type_name("W");
  c->add_option("--height", a->height,
                "Height, " + std::to_string(kiv::kMinimumEstimateHeight) + "..4096 (default 500)")
      ->check(CLI::Range(kiv::kMinimumEstimateHeight, 4096).description(""))
      ->type_name("H");
  c->add_option("--seed", a->seed, "Seed of the generator (default 1)")
      ->check(CLI::Range(0L, 0x7FFFFFFFL).description(""))
      ->type_name("N");
  AddQuiet(c, &a->quiet);
  return [a] { return RunSample(*a); };
}

}  // namespace kivfir
