// Writing an output so that it never hurts: "-" is standard output; a symlink is followed to its
// target; a regular file (new or existing) is written to a temporary file in the same folder and
// renamed into place, keeping an existing file's mode; anything else that exists (a device, a
// FIFO) is written directly. SIGINT and SIGTERM remove a temporary file being written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivfir {

// On failure sets *error to a line naming the file and the cause; nothing is left behind.
bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The two halves of WriteOutput, for a set of files that appear together (an import's views):
// Prepare writes a regular file's temporary file (anything else directly, leaving nothing to
// commit); Commit renames it into place; Discard removes it.
struct PendingOutput {
  std::string temporary;  // empty: nothing to commit
  std::string target;
  int slot = -1;
  bool replaces = false;  // the target existed
};
bool PrepareOutput(const std::string& path, const std::vector<uint8_t>& bytes,
                   PendingOutput* pending, std::string* error);
bool CommitOutput(PendingOutput* pending, std::string* error);
void DiscardOutput(PendingOutput* pending);

// "standard output" for "-", the path otherwise.
std::string OutputName(const std::string& path);

// True when the output names an existing file that is also one of the inputs (through any
// link); checked before anything is read or written.
bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::string* input);

// A file or an (empty) folder this run created that SIGINT and SIGTERM should also remove until
// KeepWritten: the views of an import, so that an interrupted import leaves nothing.
void RemoveOnSignal(const std::string& path);
void KeepWritten();

// Installs the SIGINT/SIGTERM handlers that remove temporary files (once, from main).
void InstallCleanupHandlers();

}  // namespace kivfir
