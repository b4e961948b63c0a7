// Writing an output so that it never hurts: "-" is standard output; a symlink is followed to its
// target; a regular file (new or existing) is written to a temporary file in the same folder and
// renamed into place, keeping an existing file's mode; anything else that exists (a device, a
// FIFO) is written directly. SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1 and SIGUSR2
// remove a temporary file being written; SIGXFSZ is ignored, so that a write beyond the file size
// limit fails with a message instead of ending the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kivfir {

// On failure sets *error to a line naming the file and the cause; nothing is left behind.
bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// The same for text (a page), without a copy.
bool WriteOutput(const std::string& path, const std::string& text, std::string* error);
// The same for a header followed by a body (an image's header and its pixels), without a copy.
bool WriteOutput(const std::string& path, const std::string& head, const std::vector<uint8_t>& body,
                 std::string* error);
// The same for a file made of three parts, the middle one a temporary file read from its start
// (a page whose rows were collected on disk).
bool WriteOutputParts(const std::string& path, const std::string& head, std::FILE* middle,
                      const std::string& tail, std::string* error);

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
// The same for many outputs at once (each path looked at once): the first output that is an
// input, and that input.
bool AnyOutputIsAnInput(const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs, std::string* output,
                        std::string* input);

// A file moved aside to a hidden name beside it, so that a set of outputs replaces the files
// it replaces all or none: until Restore or Drop, an interrupting signal puts it back.
struct SetAside {
  std::string original;
  std::string backup;  // empty: nothing set aside
  int slot = -1;
};
bool SetAsideFile(const std::string& path, SetAside* aside, std::string* error);
// Puts the file back (over whatever is at its name now).
void RestoreSetAside(SetAside* aside);

// A file or an (empty) folder this run created that the signals above should also remove until
// KeepWritten: the views of an import, so that an interrupted import leaves nothing.
void RemoveOnSignal(const std::string& path);
void KeepWritten();
// Commits a set of outputs in one step: KeepWritten, then the files set aside removed (a signal
// from the first step on keeps the new files and removes what is left of the old ones).
void KeepWrittenAndDropSetAside(std::vector<SetAside>* asides);

// Installs the handlers that remove temporary files and put set-aside files back (once, from
// main), and ignores SIGXFSZ.
void InstallCleanupHandlers();

}  // namespace kivfir
