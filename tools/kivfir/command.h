// The command layer of kivfir: how a command is defined, how it fails, and the options several
// commands share. A command is one file NAME.cpp with a function `CommandRun DefineNAME(CLI::App*)`
// that adds its subcommand (options bound to its own state) and returns what runs it; the list
// of commands is commands.cpp, one line per command. main.cpp parses the command line with
// CLI11, runs the chosen command and turns every failure into a one-line message and an exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image_io.h"

namespace kivfir {

// Exit codes: 0 done, 1 a file or conversion failed, 2 usage.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Runs a parsed command; returns its exit code.
using CommandRun = std::function<int()>;
// Adds one command (a subcommand of `kivfir`) and returns its run function.
using CommandDefinition = CommandRun (*)(CLI::App* kivfir);

// A command: the name its definition gives its subcommand, and the definition.
struct CommandEntry {
  const char* name;
  CommandDefinition define;
};

// Every command, in the order `kivfir --help` lists them (commands.cpp).
const std::vector<CommandEntry>& Commands();

// A failure that ends the command: "kivfir: error: MESSAGE" on stderr, exit code 1.
struct Failure {
  std::string message;
};
[[noreturn]] void Fail(const std::string& message);

// A usage error found after parsing (a combination of options): exit code 2.
struct UsageFailure {
  std::string message;
};
[[noreturn]] void UsageError(const std::string& message);

// One line on stderr: "kivfir: error: MESSAGE" (for a failure that does not end the command,
// such as one file of many) and "kivfir: warning: MESSAGE".
void PrintError(const std::string& message);
void PrintWarning(const std::string& message);

// --quiet / -q: nothing on success but what the command exists to print (the scores of
// `quality`, the findings of `check`); errors and warnings still go to stderr.
void AddQuiet(CLI::App* command, bool* quiet);

// A required argument or option of the command; valueName stands for its value in the help.
template <typename T>
CLI::Option* AddRequired(CLI::App* command, const std::string& names, T* value,
                         const std::string& description, const std::string& valueName) {
  return command->add_option(names, *value, description)->required()->type_name(valueName);
}

// An option whose value is one of choices (the help shows valueName, the description names the
// choices).
CLI::Option* AddChoice(CLI::App* command, const std::string& names, std::string* value,
                       const std::vector<std::string>& choices, const std::string& description,
                       const std::string& valueName);

// The value of a whole-number option's text, read in decimal (a leading 0 is not octal: 008
// is 8), within [least, most]; anything else throws a usage error that names the option and the
// value given ("--width: 'abc' is not a whole number (64 to 4096)").
int64_t ParseWholeNumber(const std::string& option, const std::string& text, int64_t least,
                         int64_t most);
// The same for a decimal fraction (12, 0.75, 1e-2).
double ParseDecimal(const std::string& option, const std::string& text, double least, double most);
// The name an option is shown by in messages: its long name ("-j,--jobs" gives "--jobs").
std::string OptionShownName(const std::string& names);

// An option that takes a whole number (ParseWholeNumber) into *value.
template <typename T>
CLI::Option* AddWholeNumber(CLI::App* command, const std::string& names, T* value, int64_t least,
                            int64_t most, const std::string& description,
                            const std::string& typeName = "N") {
  const std::string shown = OptionShownName(names);
  return command
      ->add_option_function<std::string>(
          names,
          [=](const std::string& text) {
            *value = static_cast<T>(ParseWholeNumber(shown, text, least, most));
          },
          description)
      ->type_name(typeName);
}
// An option that takes a decimal fraction (ParseDecimal) into *value.
CLI::Option* AddDecimal(CLI::App* command, const std::string& names, double* value, double least,
                        double most, const std::string& description,
                        const std::string& typeName = "X");

// The options of commands that read images: --format (override the content's format), --size
// WxH (raw images), --max-input-bytes, --max-pixels.
void AddImageInputOptions(CLI::App* command, ReadOptions* options);
// --resample and --assume-500 for the commands that store or rate images (export, quality,
// report): without either, an image that is not at 500 ppi is refused.
void AddResolutionOptions(CLI::App* command, ReadOptions* options);
// --max-input-bytes alone, for commands that read records.
void AddReadLimit(CLI::App* command, uint64_t* limit);

// An image read, or a failure naming the file and the cause; a warning of what reading changed
// (16-bit samples reduced) goes to stderr.
Image LoadImage(const std::string& path, const ReadOptions& options);
// The format of an image output from its name: PGM for "-", else the extension's format; a name
// without a known image extension is a usage error.
ImageFormat OutputImageFormat(const std::string& path);
void SaveImage(const std::string& path, const Image& image, ImageFormat format);
// Files and folders as given: a folder stands for its image files, recursively, in name order
// (quality_batch.h); a folder that cannot be read fails.
std::vector<std::string> ExpandImageInputs(const std::vector<std::string>& inputs);

// A JSON string literal of s: quotes, backslashes and control characters escaped, valid UTF-8
// kept as it is, and every byte that is not part of valid UTF-8 (a file name in another
// encoding) written as the lone surrogate \udcXX for byte XX, as Python's "surrogateescape"
// does, so that the exact bytes are recoverable (os.fsencode(json.loads(...)["file"])).
std::string JsonString(const std::string& s);

// The text of a result of the library's exported functions, e.g. "the conversion failed
// (result 4)".
std::string LibraryResultText(int32_t result);

// Refuses (usage error) an output that is one of the inputs, before anything is written.
void RefuseOutputAmongInputs(const std::string& output, const std::vector<std::string>& inputs);
// Fails when any of the outputs is, or reaches through links, one of the inputs (the views of an
// import, the maps of --map-dir and of a report), before anything is written.
void RefuseOutputsAmongInputs(const std::vector<std::string>& outputs,
                              const std::vector<std::string>& inputs);

}  // namespace kivfir
