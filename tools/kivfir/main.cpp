// kivfir: the command-line face of KivExportRawToISO. Exports grey images into ISO/IEC 19794-4
// finger image records (raw or WSQ), imports records back into image files, rates images with
// the library's quality estimator, shows record headers, converts to and from WSQ, and writes a
// synthetic fingerprint sample. This file parses the command line (CLI11), runs the chosen
// command and maps every outcome to an exit code: 0 done, 1 failed, 2 usage.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"
#include "command.h"
#include "write_output.h"

namespace kivfir {
namespace {

constexpr const char* kExitCodes =
    "Exit codes: 0 done, 1 a file or conversion failed, 2 usage error.";

struct Entry {
  CLI::App* command;
  CommandRun run;
};

// "kivfir wsq encode" for the deepest command given on the command line.
std::string CommandPath(const CLI::App* leaf) {
  std::string path;
  for (const CLI::App* a = leaf; a != nullptr; a = a->get_parent())
    path = a->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

const CLI::App* ParsedLeaf(const CLI::App* app) {
  for (const CLI::App* sub : app->get_subcommands({}))
    if (sub->parsed()) return ParsedLeaf(sub);
  return app;
}

// Two of CLI11's messages in the words of this tool.
std::string Reworded(const std::string& message) {
  if (message == "A subcommand is required") return "a command is needed";
  const std::string atMostOne = ": At Most 1 required but received ";
  const size_t at = message.find(atMostOne);
  if (at != std::string::npos)
    return message.substr(0, at) + " given " + message.substr(at + atMostOne.size()) +
           " times; it takes one value";
  return message;
}

int Usage(const CLI::App& app, const std::string& message) {
  std::fprintf(stderr, "kivfir: %s\nsee %s --help\n", Reworded(message).c_str(),
               CommandPath(ParsedLeaf(&app)).c_str());
  return kExitUsage;
}

// The footer with the exit codes on every command's help; commands with subcommands take what
// follows `--` back to the command that takes positional arguments (see PlaceAfterMark).
void Configure(CLI::App* app) {
  const std::string footer = app->get_footer();
  app->footer(footer.empty() ? kExitCodes : footer + "\n\n" + kExitCodes);
  const std::vector<CLI::App*> subs = app->get_subcommands({});
  app->allow_extras(!subs.empty());
  for (CLI::App* sub : subs) Configure(sub);
}

// CLI11 hands arguments after `--` back to the parent command once the command's positionals
// hold one value each; they land among the root's extras and belong to the deepest command's
// list of positionals. Returns false when that command takes no more.
bool PlaceAfterMark(CLI::App* app, int argc, char** argv, std::string* unexpected) {
  std::vector<std::string> extras;
  for (const std::string& e : app->remaining(true))
    if (e != "--") extras.push_back(e);
  if (extras.empty()) return true;
  // Only what stands after `--` is placed; anything else is an argument nobody takes (such as
  // an option before the command).
  int mark = 1;
  while (mark < argc && std::strcmp(argv[mark], "--") != 0) ++mark;
  const std::vector<std::string> afterMark(argv + std::min(mark + 1, argc), argv + argc);
  for (const std::string& e : extras) {
    if (std::find(afterMark.begin(), afterMark.end(), e) == afterMark.end()) {
      *unexpected = e;
      return false;
    }
  }
  CLI::App* leaf = const_cast<CLI::App*>(ParsedLeaf(app));
  for (CLI::Option* option :
       leaf->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
    if (option->get_items_expected_max() <= 1) continue;
    for (const std::string& e : extras) option->add_result(e);
    option->run_callback();
    return true;
  }
  *unexpected = extras.front();
  return false;
}

constexpr const char* kVersion = "kivfir " KIV_EXPORT_RAW_TO_ISO_VERSION;

// The command named by the first argument, or null. `kivfir` takes one command, and once the
// parser has entered it no other command's name is taken as a command any more, so the command
// named first is the only one that can run, print its help or fail: only it needs its options,
// whose declaration is most of the start-up's work. Anything else first (help, an option, an
// unknown word) needs the whole command set.
const CommandEntry* NamedCommand(int argc, char** argv) {
  if (argc < 2) return nullptr;
  for (const CommandEntry& entry : Commands())
    if (std::strcmp(argv[1], entry.name) == 0) return &entry;
  return nullptr;
}

int Run(int argc, char** argv) {
  // The version alone needs none of the commands, whose options are most of the start-up's work;
  // the line is the one the version flag below prints.
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("%s\n", kVersion);
    return kExitDone;
  }
  InstallCleanupHandlers();
  CLI::App app(
      "Exports grey fingerprint images into ISO/IEC 19794-4 finger image records and "
      "imports them back, rates image quality, shows record headers.",
      "kivfir");
  app.set_version_flag("-V,--version", kVersion);
  app.require_subcommand(1);
  std::vector<Entry> entries;
  const CommandEntry* named = NamedCommand(argc, argv);
  for (const CommandEntry& command : Commands()) {
    if (named != nullptr && &command != named) continue;
    CommandRun run = command.define(&app);
    entries.push_back(Entry{app.get_subcommands({}).back(), std::move(run)});
  }
  Configure(&app);
  if (argc >= 2 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->check_name(argv[1]);
    if (!known) return Usage(app, std::string("unknown command '") + argv[1] + "'");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Usage(app, e.what());
  }
  std::string unexpected;
  if (!PlaceAfterMark(&app, argc, argv, &unexpected))
    return Usage(app, "unexpected argument " + unexpected);
  for (const Entry& entry : entries) {
    if (!entry.command->parsed()) continue;
    try {
      return entry.run();
    } catch (const UsageFailure& e) {
      return Usage(app, e.message);
    } catch (const CLI::ParseError& e) {
      return Usage(app, e.what());
    }
  }
  return Usage(app, "a command is needed");
}

}  // namespace
}  // namespace kivfir

int main(int argc, char** argv) {
  int status = kivfir::kExitFailed;
  try {
    status = kivfir::Run(argc, argv);
  } catch (const kivfir::Failure& e) {
    kivfir::PrintError(e.message);
  } catch (const std::bad_alloc&) {
    kivfir::PrintError("out of memory");
  } catch (const std::exception& e) {
    kivfir::PrintError(e.what());
  }
  // Results that could not be written (a full disk, a closed pipe) are a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    kivfir::PrintError(std::string("cannot write standard output: ") + std::strerror(errno));
    status = kivfir::kExitFailed;
  }
  return status;
}
