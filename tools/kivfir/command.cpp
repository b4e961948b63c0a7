// The shared pieces of the command layer: failures, messages and the options several commands
// take (see command.h).
#include "command.h"

#include <cstdio>
#include <cstdlib>

#include "image_io.h"

namespace kivfir {

void Fail(const std::string& message) { throw Failure{message}; }

void UsageError(const std::string& message) { throw UsageFailure{message}; }

void PrintError(const std::string& message) {
  std::fprintf(stderr, "kivfir: error: %s\n", message.c_str());
}

void PrintWarning(const std::string& message) {
  std::fprintf(stderr, "kivfir: warning: %s\n", message.c_str());
}

void AddQuiet(CLI::App* command, bool* quiet) {
  command->add_flag("-q,--quiet", *quiet, "No progress and no per-view lines");
}

void AddRawSize(CLI::App* command, RawSize* size) {
  command
      ->add_option_function<std::string>(
          "--size",
          [size](const std::string& text) {
            const size_t x = text.find_first_of("xX");
            char* end = nullptr;
            const long w = x == std::string::npos ? 0 : std::strtol(text.c_str(), &end, 10);
            const bool wOk = x != std::string::npos && end == text.c_str() + x;
            const long h = wOk ? std::strtol(text.c_str() + x + 1, &end, 10) : 0;
            if (!wOk || *end != '\0' || w < 1 || w > 65535 || h < 1 || h > 65535)
              throw CLI::ValidationError("--size", "'" + text + "' is not WxH (1..65535 each)");
            size->width = int(w);
            size->height = int(h);
          },
          "Size of raw images (no header), e.g. 500x500")
      ->type_name("WxH");
}

Image LoadImage(const std::string& path, const RawSize& size) {
  Image image;
  std::string error;
  if (!ReadImage(path, size.width, size.height, &image, &error)) Fail(error);
  return image;
}

void SaveImage(const std::string& path, const Image& image) {
  std::string error;
  if (!WriteImage(path, image, &error)) Fail(error);
}

}  // namespace kivfir
