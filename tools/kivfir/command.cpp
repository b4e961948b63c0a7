// The shared pieces of the command layer: failures, messages and the options several commands
// take (see command.h).
#include "command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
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
  command->add_flag("-q,--quiet", *quiet,
                    "Print nothing on success but the command's results (no progress, no "
                    "summary); errors and warnings still go to stderr");
}

std::string OptionShownName(const std::string& names) {
  std::string shown;
  size_t start = 0;
  for (;;) {
    const size_t comma = names.find(',', start);
    const std::string name =
        names.substr(start, comma == std::string::npos ? comma : comma - start);
    if (shown.empty() || name.compare(0, 2, "--") == 0) shown = name;
    if (comma == std::string::npos) return shown;
    start = comma + 1;
  }
}

int64_t ParseWholeNumber(const std::string& option, const std::string& text, int64_t least,
                         int64_t most) {
  const std::string range = " (" + std::to_string(least) + " to " + std::to_string(most) + ")";
  // Digits only, with an optional minus sign: no blanks, no 0x, no octal.
  size_t digits = text.size() > 1 && text[0] == '-' ? 1 : 0;
  bool ok = digits < text.size();
  for (size_t i = digits; i < text.size(); ++i) ok = ok && text[i] >= '0' && text[i] <= '9';
  if (!ok) throw CLI::ValidationError(option, "'" + text + "' is not a whole number" + range);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || value < least || value > most)
    throw CLI::ValidationError(option, text + " is out of range" + range);
  return int64_t(value);
}

double ParseDecimal(const std::string& option, const std::string& text, double least, double most) {
  char range[64];
  std::snprintf(range, sizeof range, " (%g to %g)", least, most);
  // Digits, one point, an exponent; no hexadecimal, no inf or nan, no blanks.
  const bool plain =
      !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
  char* end = nullptr;
  const double value = plain ? std::strtod(text.c_str(), &end) : 0;
  if (!plain || end != text.c_str() + text.size() || !std::isfinite(value))
    throw CLI::ValidationError(option, "'" + text + "' is not a number" + range);
  if (value < least || value > most)
    throw CLI::ValidationError(option, text + " is out of range" + range);
  return value;
}

CLI::Option* AddDecimal(CLI::App* command, const std::string& names, double* value, double least,
                        double most, const std::string& description, const std::string& typeName) {
  const std::string shown = OptionShownName(names);
  return command
      ->add_option_function<std::string>(
          names, [=](const std::string& text) { *value = ParseDecimal(shown, text, least, most); },
          description)
      ->type_name(typeName);
}

CLI::Option* AddChoice(CLI::App* command, const std::string& names, std::string* value,
                       const std::vector<std::string>& choices, const std::string& description,
                       const std::string& valueName) {
  return command->add_option(names, *value, description)
      ->check(CLI::IsMember(choices).description(""))
      ->type_name(valueName);
}

void AddImageInputOptions(CLI::App* command, ReadOptions* options) {
  command
      ->add_option_function<std::string>(
          "--format",
          [options](const std::string& name) { options->format = FormatFromName(name); },
          "Input format, instead of the one the content shows: pgm, png, tif, bmp, wsq, jpg, "
          "jp2, raw")
      ->check(CLI::IsMember({"pgm", "png", "tif", "tiff", "bmp", "wsq", "jpg", "jpeg", "jp2", "j2k",
                             "raw", "gray"},
                            CLI::ignore_case)
                  .description(""))
      ->type_name("FORMAT");
  AddWholeNumber(command, "--ppi", &options->ppi, 50, 10000,
                 "Resolution of the images in pixels per inch, over what their files state "
                 "(default: the file's, else 500)");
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
  AddWholeNumber(command, "--max-pixels", &options->pixelBudget, 1, INT64_MAX,
                 "The budget of an image's decoding, in bytes: refuse images whose pixels x "
                 "samples x bytes per sample (as the decoder holds them) are more (default "
                 "268435456: 256 Mpixels of 8-bit grey)");
}

void AddResolutionOptions(CLI::App* command, ReadOptions* options) {
  options->resolution = ResolutionRule::kRefuse;
  CLI::Option* resample = command->add_flag_callback(
      "--resample", [options] { options->resolution = ResolutionRule::kResample; },
      "Resample images that are not at 500 ppi to 500 ppi (Lanczos filter, 3 lobes)");
  command
      ->add_flag_callback(
          "--assume-500", [options] { options->resolution = ResolutionRule::kAssume500; },
          "Take images that are not at 500 ppi as 500 ppi, their pixels unchanged")
      ->excludes(resample);
}

void AddReadLimit(CLI::App* command, uint64_t* limit) {
  AddWholeNumber(command, "--max-input-bytes", limit, 1, INT64_MAX,
                 "Refuse input files larger than this (default 1073741824)");
}

Image LoadImage(const std::string& path, const ReadOptions& options) {
  Image image;
  std::string error;
  if (!ReadImage(path, options, &image, &error)) Fail(error);
  if (!image.warning.empty()) PrintWarning(InputName(path) + ": " + image.warning);
  return image;
}

ImageFormat OutputImageFormat(const std::string& path) {
  if (path == "-") return ImageFormat::kPgm;
  const ImageFormat format = FormatFromPath(path);
  if (format == ImageFormat::kUnknown)
    UsageError("cannot tell the image format of " + path +
               " from its extension (.pgm, .png, .tif, .bmp, .wsq, .raw)");
  const std::string unwritten = UnwrittenFormatReason(format);
  if (!unwritten.empty()) UsageError(path + ": " + unwritten);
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

namespace {

// The length of the valid UTF-8 sequence at s[i] (1 to 4), or 0 when the byte there starts none:
// overlong forms, encoded surrogates and values above U+10FFFF are not valid.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  size_t n = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  if (i + n > s.size() || at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = Utf8SequenceLength(s, i);
    char buffer[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || n == 0) {
      // Control characters as \u00XX; a byte outside valid UTF-8 as the lone surrogate \udcXX.
      std::snprintf(buffer, sizeof buffer, n == 0 ? "\\udc%02x" : "\\u%04x", c);
      out += buffer;
    } else {
      out.append(s, i, n);
      i += n;
      continue;
    }
    ++i;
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

void RefuseOutputsAmongInputs(const std::vector<std::string>& outputs,
                              const std::vector<std::string>& inputs) {
  std::string output, input;
  if (AnyOutputIsAnInput(outputs, inputs, &output, &input))
    Fail("the output " + output + " is also an input (" + input + "); nothing written");
}

}  // namespace kivfir
