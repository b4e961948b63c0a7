// The shared pieces of the command layer: failures, messages and the options several commands
// take (see command.h).
#include "command.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "KivExportRawToISO.h"
#include "quality_batch.h"
#include "read_input.h"
#include "write_output.h"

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

void AddImageInputOptions(CLI::App* command, ReadOptions* options) {
  command
      ->add_option_function<std::string>(
          "--format",
          [options](const std::string& name) { options->format = FormatFromName(name); },
          "Input format, instead of the one the content shows: pgm, png, tif, bmp, wsq, raw")
      ->check(CLI::IsMember({"pgm", "png", "tif", "tiff", "bmp", "wsq", "raw", "gray"},
                            CLI::ignore_case)
                  .description(""))
      ->type_name("FORMAT");
  command
      ->add_option_function<std::string>(
          "--size",
          [options](const std::string& text) {
            const size_t x = text.find_first_of("xX");
            char* end = nullptr;
            const long w = x == std::string::npos ? 0 : std::strtol(text.c_str(), &end, 10);
            const bool wOk = x != std::string::npos && end == text.c_str() + x;
            const long h = wOk ? std::strtol(text.c_str() + x + 1, &end, 10) : 0;
            if (!wOk || *end != '\0' || w < 1 || w > 65535 || h < 1 || h > 65535)
              throw CLI::ValidationError("--size", "'" + text + "' is not WxH (1..65535 each)");
            options->raw.width = int(w);
            options->raw.height = int(h);
          },
          "Size of raw images (no header), e.g. 500x500")
      ->type_name("WxH");
  AddReadLimit(command, &options->readLimit);
  command
      ->add_option("--max-pixels", options->pixelBudget,
                   "Refuse images declaring more pixels (default 268435456)")
      ->check(CLI::PositiveNumber.description(""))
      ->type_name("N");
}

void AddReadLimit(CLI::App* command, uint64_t* limit) {
  command
      ->add_option("--max-input-bytes", *limit,
                   "Refuse input files larger than this (default 1073741824)")
      ->check(CLI::PositiveNumber.description(""))
      ->type_name("N");
}

Image LoadImage(const std::string& path, const ReadOptions& options) {
  Image image;
  std::string error;
  if (!ReadImage(path, options, &image, &error)) Fail(error);
  if (image.statedPpi != 0 && std::fabs(image.statedPpi - 500) > 1)
    PrintWarning(InputName(path) + " states " + std::to_string(int(image.statedPpi + 0.5)) +
                 " ppi; it is taken as 500 ppi, as records always declare");
  return image;
}

ImageFormat OutputImageFormat(const std::string& path) {
  if (path == "-") return ImageFormat::kPgm;
  const ImageFormat format = FormatFromPath(path);
  if (format == ImageFormat::kUnknown)
    UsageError("cannot tell the image format of " + path +
               " from its extension (.pgm, .png, .tif, .bmp, .wsq, .raw)");
  return format;
}

void SaveImage(const std::string& path, const Image& image, ImageFormat format) {
  std::string error;
  if (!WriteImage(path, image, format, &error)) Fail(error);
}

std::vector<std::string> ExpandImageInputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> paths;
  for (const std::string& input : inputs) {
    struct stat st;
    if (input != "-" && stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string error;
      if (!ImagesBelow(input, &paths, &error)) Fail(error);
    } else {
      paths.push_back(input);
    }
  }
  return paths;
}

std::string LibraryResultText(int32_t result) {
  const char* text = result == kResultNullArgument ? "a required pointer was null"
                     : result == kResultFailed     ? "the conversion failed"
                                                   : "an unknown result";
  return std::string(text) + " (result " + std::to_string(result) + ")";
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void RefuseOutputAmongInputs(const std::string& output, const std::vector<std::string>& inputs) {
  size_t stdinCount = 0;
  for (const std::string& input : inputs) stdinCount += input == "-" ? 1 : 0;
  if (stdinCount > 1) UsageError("standard input (-) can be read only once");
  std::string input;
  if (OutputIsAnInput(output, inputs, &input))
    Fail("the output " + output + " is also an input (" + input + "); nothing written");
}

}  // namespace kivfir
