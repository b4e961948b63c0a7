// Images for the benchmarks: corpus PGM files read in place (skipped when absent) and the
// synthetic sample of the kivfir tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kivbench {

struct Grey {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Reads ../shared/corpus/NAME.pgm (binary PGM without comments); false when absent.
inline bool LoadCorpus(const std::string& name, Grey* image) {
  const std::string path = std::string(KIV_SHARED_DIR) + "/corpus/" + name + ".pgm";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  const bool ok = std::fscanf(f, "P5 %d %d %d", &image->width, &image->height, &maxval) == 3 &&
                  maxval == 255 && std::fgetc(f) != EOF;
  if (ok) {
    image->pixels.resize(size_t(image->width) * image->height);
    const size_t n = std::fread(image->pixels.data(), 1, image->pixels.size(), f);
    std::fclose(f);
    return n == image->pixels.size();
  }
  std::fclose(f);
  return false;
}

Grey Sample();  // the kivfir sample, 400 x 500

}  // namespace kivbench
