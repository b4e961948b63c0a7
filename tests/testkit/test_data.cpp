// Reading the shared corpus and golden files for tests.
#include "testkit/test_data.h"

#include "testkit/golden_names.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kivtest {
namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> NamesWithSuffix(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> out;
  if (dir.empty()) return out;
  for (const std::string& n : ListDir(dir)) {
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n.substr(0, n.size() - suffix.size()));
  }
  return out;
}

}  // namespace

std::string SharedDir() {
  const char* env = std::getenv("KIV_SHARED_DIR");
  std::string dir = env != nullptr && *env != '\0' ? env : KIV_SHARED_DIR;
  return IsDir(dir) ? dir : std::string();
}

std::string CorpusDir() {
  std::string s = SharedDir();
  return !s.empty() && IsDir(s + "/corpus") ? s + "/corpus" : std::string();
}

std::string GoldenDir() {
  std::string s = SharedDir();
  return !s.empty() && IsDir(s + "/golden") ? s + "/golden" : std::string();
}

std::vector<std::string> CorpusImageNames() { return NamesWithSuffix(CorpusDir(), ".pgm"); }
std::vector<std::string> CorpusWsqNames() { return NamesWithSuffix(CorpusDir(), ".wsq"); }

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool ReadPgm(const std::string& path, GreyImage* image) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes)) return false;
  size_t pos = 0;
  auto token = [&](std::string* out) {
    while (pos < bytes.size() && (isspace(bytes[pos]) || bytes[pos] == '#')) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    out->clear();
    while (pos < bytes.size() && !isspace(bytes[pos]))
      out->push_back(static_cast<char>(bytes[pos++]));
    return !out->empty();
  };
  std::string magic, w, h, maxval;
  if (!token(&magic) || magic != "P5" || !token(&w) || !token(&h) || !token(&maxval)) return false;
  if (maxval != "255" || pos >= bytes.size()) return false;
  ++pos;  // the single white-space byte after maxval
  image->width = std::atoi(w.c_str());
  image->height = std::atoi(h.c_str());
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  if (image->width <= 0 || image->height <= 0 || bytes.size() - pos < n) return false;
  image->pixels.assign(bytes.begin() + static_cast<long>(pos),
                       bytes.begin() + static_cast<long>(pos + n));
  return true;
}

bool WritePgm(const std::string& path, const GreyImage& image) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << "P5\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<long>(image.pixels.size()));
  return static_cast<bool>(out);
}

bool ReadGzipFile(const std::string& path, std::vector<uint8_t>* bytes) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  char chunk[65536];
  int n;
  while ((n = gzread(f, chunk, sizeof chunk)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

uint64_t Fnv1a64(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

long long GoldenFile::Int(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() || it->second.empty() ? 0 : std::atoll(it->second[0].c_str());
}

double GoldenFile::Double(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() || it->second.empty() ? 0.0
                                                  : std::strtod(it->second[0].c_str(), nullptr);
}

std::vector<long long> GoldenFile::Ints(const std::string& name) const {
  std::vector<long long> out;
  auto it = values.find(name);
  if (it != values.end())
    for (const std::string& s : it->second) out.push_back(std::atoll(s.c_str()));
  return out;
}

bool ReadGoldenFile(const std::string& name, GoldenFile* golden) {
  std::string dir = GoldenDir();
  if (dir.empty()) return false;
  std::ifstream in(dir + "/" + name + ".txt");
  if (!in) return false;
  *golden = GoldenFile();
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "result") {
      // result NAME W H bytes B fnv1a64 HASH  |  result NAME N int32 bytes B ...  |  600 bytes
      // bytes B
      GoldenResult r;
      std::string a, b, word;
      words >> r.name >> a >> b;
      r.name = WithoutOrdinal(r.name);
      r.width = std::atoi(a.c_str());
      r.height = std::isdigit(static_cast<unsigned char>(b[0])) ? std::atoi(b.c_str()) : 0;
      while (words >> word) {
        if (word == "bytes") {
          std::string v;
          words >> v;
          if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0])))
            r.bytes = std::strtoull(v.c_str(), nullptr, 10);
          else if (v == "bytes") {
            words >> v;
            r.bytes = std::strtoull(v.c_str(), nullptr, 10);
          }
        } else if (word == "fnv1a64") {
          std::string v;
          words >> v;
          r.hash = std::strtoull(v.c_str(), nullptr, 16);
        }
      }
      golden->results[r.name] = r;
    } else {
      std::vector<std::string> list;
      std::string w;
      while (words >> w) list.push_back(w);
      golden->values[WithoutOrdinal(key)] = list;
    }
  }
  return true;
}

bool ReadGoldenStage(const std::string& image, const std::string& result,
                     std::vector<uint8_t>* bytes) {
  std::string dir = GoldenDir();
  if (dir.empty()) return false;
  const std::string path = GoldenStagePath(dir + "/" + image, result);
  return !path.empty() && ReadGzipFile(path, bytes);
}

std::vector<std::string> GoldenStageImages() {
  std::vector<std::string> out;
  std::string dir = GoldenDir();
  if (dir.empty()) return out;
  for (const std::string& n : ListDir(dir))
    if (IsDir(dir + "/" + n)) out.push_back(n);
  return out;
}

}  // namespace kivtest
