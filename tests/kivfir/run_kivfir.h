// Running the built kivfir from the tests: where it lies in the build tree, a folder of its own
// for a test, a command line run with its output and errors caught, and whole files.
#pragma once

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kivtest {

// The tool sits beside the tests in the build tree: build/tools/kivfir; "" when not built.
inline std::string KivfirPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  std::string dir = self;
  dir = dir.substr(0, dir.rfind('/'));  // build/tests
  dir = dir.substr(0, dir.rfind('/'));  // build
  const std::string tool = dir + "/tools/kivfir";
  return access(tool.c_str(), X_OK) == 0 ? tool : "";
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder /tmp/PREFIX-XXXXXX; "" when it cannot be made.
inline std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  return mkdtemp(&pattern[0]) != nullptr ? pattern : "";
}

// Removes the folder and everything in it; "" is left alone.
inline void RemoveFolder(const std::string& dir) {
  if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
}

// The exit status of a command line (-1 when it did not exit) and its whole output and errors.
struct CommandOutput {
  int status;
  std::string out, err;
};

// Runs the shell command line with its standard output and error sent to the files out and err,
// and reads both back.
inline CommandOutput RunCommand(const std::string& line, const std::string& out,
                                const std::string& err) {
  const int rc = std::system((line + " > " + out + " 2> " + err).c_str());
  return CommandOutput{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(out), Slurp(err)};
}

}  // namespace kivtest
