// The list of kivfir's commands, in the order `kivfir --help` lists them. A new command is one
// file NAME.cpp defining DefineNAME, declared and listed here.
#include "command.h"

namespace kivfir {

CommandRun DefineExport(CLI::App* kivfir);
CommandRun DefineImport(CLI::App* kivfir);
CommandRun DefineQuality(CLI::App* kivfir);
CommandRun DefineReport(CLI::App* kivfir);
CommandRun DefineInfo(CLI::App* kivfir);
CommandRun DefineCheck(CLI::App* kivfir);
CommandRun DefineConvert(CLI::App* kivfir);
CommandRun DefineWsq(CLI::App* kivfir);
CommandRun DefineSample(CLI::App* kivfir);

const std::vector<CommandEntry>& Commands() {
  static const std::vector<CommandEntry> commands = {
      {"export", DefineExport},   {"import", DefineImport}, {"quality", DefineQuality},
      {"report", DefineReport},   {"info", DefineInfo},     {"check", DefineCheck},
      {"convert", DefineConvert}, {"wsq", DefineWsq},       {"sample", DefineSample},
  };
  return commands;
}

}  // namespace kivfir
