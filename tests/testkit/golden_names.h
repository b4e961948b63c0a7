// How the golden files name the estimator's results. Most keys there, and the names of the stage
// files, lead with a two-digit ordinal ("05_fine_direction"); everything else calls a result by
// its observer name alone ("fine_direction"). Header only, standard library only, so the
// benchmarks can find the stage files too.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace kivtest {

// The golden key without its leading ordinal and underscore; keys without one unchanged.
inline std::string WithoutOrdinal(const std::string& key) {
  const bool numbered = key.size() > 3 && std::isdigit(static_cast<unsigned char>(key[0])) &&
                        std::isdigit(static_cast<unsigned char>(key[1])) && key[2] == '_';
  return numbered ? key.substr(3) : key;
}

// The path of FOLDER's stage file of the result NAME (NN_NAME.bin.gz); empty when absent.
inline std::string GoldenStagePath(const std::string& folder, const std::string& name) {
  const std::string suffix = ".bin.gz";
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.size() <= suffix.size() ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    if (WithoutOrdinal(file.substr(0, file.size() - suffix.size())) == name)
      return it->path().string();
  }
  return std::string();
}

}  // namespace kivtest
