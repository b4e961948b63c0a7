// Running the built kivfir from the tests: where it lies in the build tree, a folder of its own
// for a test, a command line run with its output and errors caught, whole files, and the fixture
// of a test that runs the tool in a folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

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

// A test of the tool in a fresh folder of its own (/tmp/PREFIX-XXXXXX), removed afterwards; the
// test skips when the tool is not built. A fixture that needs more in the folder makes it in
// Prepare.
class ToolFolderTest : public testing::Test {
 protected:
  explicit ToolFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    tool = KivfirPath();
    if (tool.empty()) GTEST_SKIP() << "the kivfir tool is not built";
    dir = MakeTempFolder(prefix_);
    ASSERT_FALSE(dir.empty());
    Prepare();
  }
  void TearDown() override { RemoveFolder(dir); }
  virtual void Prepare() {}
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Runs the tool with the arguments from inside the folder (output and errors in .out and .err
  // there).
  CommandOutput RunInFolder(const std::string& arguments) const {
    return RunCommand("cd " + dir + " && " + tool + " " + arguments, dir + "/.out", dir + "/.err");
  }
  std::string tool, dir;

 private:
  std::string prefix_;
};

}  // namespace kivtest
