// What a host's first call costs against a warm one: reads a binary PGM, then in this one fresh
// process times the first call of the chosen kind, then a few more of the same kind, and prints
// "first_ms=F warm_ms=W first_faults=A warm_faults=B" (W the median of the warm calls; A and B
// the page faults of the first and of the last call, where the system counts them). Run it in
// many processes and compare the medians: the first call pays for the pages and caches a warm
// call finds ready.
//   kiv_first_call export-wsq|export-raw|import IMAGE.pgm [WARM_CALLS]
//   kiv_first_call import-record RECORD [WARM_CALLS]
// export-wsq and export-raw export the image (WSQ or raw); import reads back its WSQ record, made
// by an export in this process before the clock starts (so the import finds what that export
// left in the C library's heap); import-record reads a record file, so that the import is the
// process's first call. Only the five C functions are used, so the same source builds against
// any version of the library.
#include <KivExportRawToISO.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#endif

namespace {

bool ReadPgm(const char* path, int* width, int* height, std::vector<uint8_t>* pixels) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  bool ok = std::fscanf(f, "P5 %d %d %d", width, height, &maxval) == 3 && maxval == 255 &&
            *width > 0 && *height > 0 && *width <= 65535 && *height <= 65535 &&
            std::fgetc(f) != EOF;
  if (ok) {
    pixels->resize(size_t(*width) * size_t(*height));
    ok = std::fread(pixels->data(), 1, pixels->size(), f) == pixels->size();
  }
  std::fclose(f);
  return ok;
}

// Page faults of this process so far (0 where they are not counted).
long Faults() {
#if defined(__unix__)
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) return usage.ru_minflt + usage.ru_majflt;
#endif
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s export-wsq|export-raw|import IMAGE.pgm [WARM_CALLS]\n",
                 argv[0]);
    return 2;
  }
  const bool fromFile = std::strcmp(argv[1], "import-record") == 0;
  const bool import = fromFile || std::strcmp(argv[1], "import") == 0;
  const bool raw = std::strcmp(argv[1], "export-raw") == 0;
  if (!import && !raw && std::strcmp(argv[1], "export-wsq") != 0) {
    std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], argv[1]);
    return 2;
  }
  const int warmCalls = argc > 3 ? std::atoi(argv[3]) : 5;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> record;
  if (fromFile) {
    FILE* f = std::fopen(argv[2], "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
      return 2;
    }
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
      record.insert(record.end(), chunk, chunk + n);
    }
    std::fclose(f);
  } else if (!ReadPgm(argv[2], &width, &height, &pixels)) {
    std::fprintf(stderr, "%s: cannot read %s as a binary PGM\n", argv[0], argv[2]);
    return 2;
  }

  // The import's record, made with the library before any timed call.
  if (import && !fromFile) {
    uint8_t* made = nullptr;
    uint32_t length = 0;
    if (VeltAPI_ExportRawToISOV2(2, uint16_t(width), uint16_t(height), pixels.data(), &made,
                                 &length, 0, 1) != kResultOk) {
      std::fprintf(stderr, "%s: the export failed\n", argv[0]);
      return 1;
    }
    record.assign(made, made + length);
    VeltAPI_FreeExportISOData(made);
  }

  auto call = [&]() -> double {
    const auto start = std::chrono::steady_clock::now();
    int32_t code;
    if (import) {
      ImportRawSet set = {0, nullptr};
      code = VeltAPI_ImportISOToRaw(record.data(), uint32_t(record.size()), &set);
      VeltAPI_FreeImportRawSet(&set);
    } else {
      uint8_t* out = nullptr;
      uint32_t length = 0;
      code = VeltAPI_ExportRawToISOV2(2, uint16_t(width), uint16_t(height), pixels.data(), &out,
                                      &length, 0, raw ? 0 : 1);
      VeltAPI_FreeExportISOData(out);
    }
    const auto end = std::chrono::steady_clock::now();
    if (code != kResultOk) {
      std::fprintf(stderr, "%s: a call failed with %d\n", argv[0], int(code));
      std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
  };

  long faults = Faults();
  const double first = call();
  const long firstFaults = Faults() - faults;
  std::vector<double> warm;
  long warmFaults = 0;
  for (int i = 0; i < std::max(warmCalls, 1); ++i) {
    faults = Faults();
    warm.push_back(call());
    warmFaults = Faults() - faults;
  }
  std::sort(warm.begin(), warm.end());
  std::printf("first_ms=%.4f warm_ms=%.4f first_faults=%ld warm_faults=%ld\n", first,
              warm[warm.size() / 2], firstFaults, warmFaults);
  return 0;
}
