// Runs one fuzz target's entry point, without libFuzzer, over every file of the folders (or
// files) named on the command line: the seed corpus and the inputs that once failed. A target
// that finds a fault aborts, which fails the run. Prints how many inputs each folder held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // A block of exactly the input's size, as libFuzzer hands it over.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path, error)) {
      files.push_back(path);
    } else {
      continue;  // a target without crash inputs has no such folder
    }
    size_t replayed = 0;
    for (const auto& file : files) {
      if (Replay(file)) {
        ++replayed;
      } else {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        ++failures;
      }
    }
    std::printf("%s: %zu inputs\n", path.string().c_str(), replayed);
  }
  return failures == 0 ? 0 : 1;
}
