// Imports a finger image record file through the library's C interface and lists its images;
// with an output folder, also writes every image whose data is width x height bytes as a PGM.
//   import_record RECORD [FOLDER]
#include <cstdio>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"

namespace {

// Reads a whole record into memory, has the library unpack it into a set of images, and prints one
// line per image. main drives it all: ReadFile fills the byte buffer, the import call fills the
// set, and WritePgm runs only when a folder was given. The set belongs to the library and must be
// freed after the last use of its images.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WritePgm(const std::string& path, const ImportRawImage& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P5\n%u %u\n255\n", unsigned{image.width}, unsigned{image.height});
  const bool ok = std::fwrite(image.pixels, 1, image.length, file) == image.length;
  // fclose comes first so the file is closed even after a short write, and its result counts
  // because buffered bytes may fail only then.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s RECORD [FOLDER]\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFile(argv[1], bytes) || bytes.size() > UINT32_MAX) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  ImportRawSet set = {0, nullptr};
  const int32_t code =
      VeltAPI_ImportISOToRaw(bytes.data(), static_cast<uint32_t>(bytes.size()), &set);
  if (code != kResultOk) {
    std::printf("%s: import failed with code %d\n", argv[1], static_cast<int>(code));
    return 1;
  }
  std::printf("%s: %zu bytes, %u images\n", argv[1], bytes.size(), unsigned{set.count});
  int status = 0;
  for (unsigned i = 0; i < set.count; ++i) {
    const ImportRawImage& image = set.images[i];
    std::printf("  image %u: finger position %u, %u x %u, %u data bytes\n", i + 1,
                unsigned{image.fingerPosition}, unsigned{image.width}, unsigned{image.height},
                static_cast<unsigned>(image.length));
    // Data whose length differs from the pixel count, such as a compressed image, is listed but
    // not written. The uint32_t keeps the product out of int: 65535 x 65535 would overflow it.
    if (argc == 3 && image.length == uint32_t{image.width} * image.height && image.length != 0) {
      const std::string path = std::string(argv[2]) + "/image_" + std::to_string(i + 1) + ".pgm";
      if (!WritePgm(path, image)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        // A failed write does not stop the loop; later images are still tried.
        status = 1;
      }
    }
  }
  VeltAPI_FreeImportRawSet(&set);
  return status;
}
