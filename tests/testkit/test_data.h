// Test access to the shared corpus and golden values, read in place from the folder beside the
// checkout (KIV_SHARED_DIR). Tests skip cleanly when the folder is absent.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kivtest {

// Folders of the shared data; empty string when absent.
std::string SharedDir();
std::string CorpusDir();
std::string GoldenDir();

// Names of the corpus images (without ".pgm"), sorted; empty when the corpus is absent.
std::vector<std::string> CorpusImageNames();
// Names of the corpus WSQ streams (without ".wsq"), sorted.
std::vector<std::string> CorpusWsqNames();

// An 8-bit grey image (or plane) of width x height, row by row.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t* data() { return pixels.data(); }
};

// Binary PGM (P5, maxval 255). False when the file cannot be read or is not such a PGM.
bool ReadPgm(const std::string& path, GreyImage* image);
bool WritePgm(const std::string& path, const GreyImage& image);

// Whole file, as bytes; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes);
// Whole gzip file, decompressed; false when it cannot be read.
bool ReadGzipFile(const std::string& path, std::vector<uint8_t>* bytes);

// 64-bit FNV-1a of the bytes (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
uint64_t Fnv1a64(const void* data, size_t size);

// One "result NAME ... fnv1a64 HASH" line of a golden file.
struct GoldenResult {
  std::string name;
  int width = 0;   // W for planes; element count for int lists and byte buffers
  int height = 0;  // H for planes; 0 otherwise
  size_t bytes = 0;
  uint64_t hash = 0;
};

// A golden NAME.txt: the value lines by name (each a list of words) and the result lines. Both
// are filed under the estimator's own names ("fine_direction", "minutiae_count"): the reader
// drops the two-digit ordinal and underscore that lead most keys in the file.
struct GoldenFile {
  std::map<std::string, std::vector<std::string>> values;
  std::map<std::string, GoldenResult> results;
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The first word of a value line as an integer or a double (0 when absent).
  long long Int(const std::string& name) const;
  double Double(const std::string& name) const;
  std::vector<long long> Ints(const std::string& name) const;
};

// Reads GoldenDir()/NAME.txt; false when absent or unreadable.
bool ReadGoldenFile(const std::string& name, GoldenFile* golden);

// Reads the whole intermediate result RESULT of IMAGE (a file GoldenDir()/IMAGE/NN_RESULT.bin.gz,
// only given for some images); false when absent.
bool ReadGoldenStage(const std::string& image, const std::string& result,
                     std::vector<uint8_t>* bytes);

// Names of the images whose intermediate results are given whole (the folders of GoldenDir()).
std::vector<std::string> GoldenStageImages();

}  // namespace kivtest
