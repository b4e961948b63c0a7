// Running the built kivfir from the tests: where it lies in the build tree, and whole files.
#pragma once

#include <limits.h>
#include <unistd.h>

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

}  // namespace kivtest
