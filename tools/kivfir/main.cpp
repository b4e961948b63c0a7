// kivfir: the command-line face of KivExportRawToISO. Exports grey images into ISO/IEC 19794-4
// finger image records (raw or WSQ), imports records back into image files, rates images with
// the library's quality estimator, shows record headers, converts to and from WSQ, and writes a
// synthetic fingerprint sample.
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <direct.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"
#include "image_io.h"
#include "quality/core/estimate_image_quality.h"
#include "sample.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  kivfir export [--wsq] [--rolled] [--finger CODE | --fingers CODE,CODE,...] [--size WxH]\n"
    "                [--quiet] IMAGE... -o RECORD\n"
    "      one record from the images, all of one size. Without --fingers all images are views\n"
    "      of one finger (position CODE, default 0). With --fingers the images are split evenly\n"
    "      among the listed fingers in order: with 6 images and --fingers 2,3 images 1-3 are\n"
    "      views 1-3 of finger 2 and images 4-6 views 1-3 of finger 3.\n"
    "  kivfir import [--format pgm|png|tif|bmp|raw] [--quiet] RECORD -o DIR\n"
    "      one image file per view: DIR/view-NN-finger-PP.EXT\n"
    "  kivfir quality [--json] [--size WxH] [--quiet] IMAGE...\n"
    "      score and the eight sub-scores, one line per image\n"
    "  kivfir info RECORD\n"
    "      general header and view headers\n"
    "  kivfir wsq encode [--bitrate B] [--size WxH] IMAGE -o OUT.wsq\n"
    "  kivfir wsq decode IN.wsq -o IMAGE\n"
    "  kivfir sample [--width W] [--height H] [--seed N] -o IMAGE\n"
    "      a synthetic fingerprint-like image\n"
    "Images: binary PGM, PNG, TIFF, BMP, WSQ, or raw 8-bit grey with --size WxH (.raw).\n";

// More images than this show a progress line on stderr.
constexpr size_t kProgressThreshold = 3;

struct Failure {};

// Creates a folder; true when it exists afterwards.
bool MakeDirectory(const std::string& path) {
#if defined(_WIN32)
  const int rc = _mkdir(path.c_str());
#else
  const int rc = mkdir(path.c_str(), 0777);
#endif
  return rc == 0 || errno == EEXIST;
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "kivfir: error: %s\n", message.c_str());
  throw Failure{};
}

void UsageError(const std::string& message) {
  std::fprintf(stderr, "kivfir: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// Arguments after the command: options with their values, and the plain arguments.
struct Arguments {
  std::vector<std::string> plain;
  std::string output;
  bool wsq = false, rolled = false, quiet = false, json = false;
  long finger = -1;
  std::vector<long> fingers;
  int rawWidth = 0, rawHeight = 0;
  std::string format;
  double bitrate = 0.75;
  long width = kSampleWidth, height = kSampleHeight, seed = 1;
};

long ParseNumber(const std::string& text, const char* what, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
    UsageError(std::string("bad ") + what + " '" + text + "' (" + std::to_string(low) + ".." +
               std::to_string(high) + ")");
  return v;
}

void ParseSize(const std::string& text, Arguments* a) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) UsageError("bad --size '" + text + "' (WxH)");
  a->rawWidth = int(ParseNumber(text.substr(0, x), "width", 1, 65535));
  a->rawHeight = int(ParseNumber(text.substr(x + 1), "height", 1, 65535));
}

Arguments Parse(int argc, char** argv, int first) {
  Arguments a;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError("option " + arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-o" || arg == "--output") {
      a.output = value();
    } else if (arg == "--wsq") {
      a.wsq = true;
    } else if (arg == "--rolled") {
      a.rolled = true;
    } else if (arg == "--quiet" || arg == "-q") {
      a.quiet = true;
    } else if (arg == "--json") {
      a.json = true;
    } else if (arg == "--finger") {
      a.finger = ParseNumber(value(), "finger code", 0, 255);
    } else if (arg == "--fingers") {
      std::string list = value();
      size_t start = 0;
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        a.fingers.push_back(ParseNumber(item, "finger code", 0, 255));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--size") {
      ParseSize(value(), &a);
    } else if (arg == "--format") {
      a.format = value();
    } else if (arg == "--bitrate") {
      a.bitrate = std::atof(value().c_str());
      if (!(a.bitrate > 0 && a.bitrate <= 8)) UsageError("bad --bitrate");
    } else if (arg == "--width") {
      a.width = ParseNumber(value(), "width", kiv::kMinimumEstimateWidth, 4096);
    } else if (arg == "--height") {
      a.height = ParseNumber(value(), "height", kiv::kMinimumEstimateHeight, 4096);
    } else if (arg == "--seed") {
      a.seed = ParseNumber(value(), "seed", 0, 0x7FFFFFFF);
    } else if (arg.size() > 1 && arg[0] == '-') {
      UsageError("unknown option " + arg);
    } else {
      a.plain.push_back(arg);
    }
  }
  return a;
}

// A progress line on stderr for longer runs; nothing with --quiet or for a few images.
struct Progress {
  size_t total;
  bool shown;
  bool terminal;
  Progress(size_t n, bool quiet) : total(n), shown(!quiet && n > kProgressThreshold), terminal(isatty(2) != 0) {}
  void Step(size_t done, const std::string& name) const {
    if (!shown) return;
    if (terminal) {
      std::fprintf(stderr, "\rkivfir: %zu/%zu images", done, total);
      if (done == total) std::fprintf(stderr, "\n");
    } else {
      std::fprintf(stderr, "kivfir: %zu/%zu %s\n", done, total, name.c_str());
    }
  }
};

Image Load(const std::string& path, const Arguments& a) {
  Image image;
  std::string error;
  if (!ReadImage(path, a.rawWidth, a.rawHeight, &image, &error)) Fail(error);
  return image;
}

void Save(const std::string& path, const Image& image) {
  std::string error;
  if (!WriteImage(path, image, &error)) Fail(error);
}

// --- export ----------------------------------------------------------------------------------

int Export(const Arguments& a) {
  if (a.plain.empty()) UsageError("export needs at least one image");
  if (a.output.empty()) UsageError("export needs -o RECORD");
  if (a.finger >= 0 && !a.fingers.empty()) UsageError("use either --finger or --fingers");
  const size_t count = a.plain.size();
  std::vector<long> positions = a.fingers.empty() ? std::vector<long>{a.finger < 0 ? 0 : a.finger} : a.fingers;
  if (count % positions.size() != 0)
    Fail(std::to_string(count) + " images cannot be split evenly among " +
         std::to_string(positions.size()) + " fingers");
  const size_t views = count / positions.size();
  if (count > 255) Fail("a record holds at most 255 images, " + std::to_string(count) + " given");

  Progress progress(count, a.quiet);
  std::vector<Image> images;
  images.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    images.push_back(Load(a.plain[i], a));
    if (images[i].width != images[0].width || images[i].height != images[0].height)
      Fail("wrong size: " + a.plain[i] + " is " + std::to_string(images[i].width) + "x" +
           std::to_string(images[i].height) + ", the first image " + std::to_string(images[0].width) +
           "x" + std::to_string(images[0].height) + " (all images of a record share one size)");
    progress.Step(i + 1, a.plain[i]);
  }
  if (images[0].width < kiv::kMinimumEstimateWidth || images[0].height < kiv::kMinimumEstimateHeight)
    Fail("images of " + std::to_string(images[0].width) + "x" + std::to_string(images[0].height) +
         " are too small (at least " + std::to_string(kiv::kMinimumEstimateWidth) + "x" +
         std::to_string(kiv::kMinimumEstimateHeight) + ")");

  std::vector<std::vector<ExportRawSample>> samples(positions.size());
  std::vector<ExportRawFinger> fingers(positions.size());
  for (size_t f = 0; f < positions.size(); ++f) {
    for (size_t v = 0; v < views; ++v) {
      ExportRawSample s{};
      s.pixels = images[f * views + v].pixels.data();
      samples[f].push_back(s);
    }
    fingers[f] = ExportRawFinger{};
    fingers[f].fingerPosition = uint8_t(positions[f]);
    fingers[f].samples = samples[f].data();
  }
  ExportRawSet set{};
  set.fingerCount = uint8_t(positions.size());
  set.samplesPerFinger = uint8_t(views);
  set.width = images[0].width;
  set.height = images[0].height;
  set.fingers = fingers.data();

  uint8_t* record = nullptr;
  uint32_t length = 0;
  const int32_t code = VeltAPI_ExportRawToISOV1(&set, &record, &length, a.rolled ? 1 : 0, a.wsq ? 1 : 0);
  if (code != kResultOk) {
    // Say why when the estimator is the reason.
    std::string why;
    for (size_t i = 0; i < count && why.empty(); ++i) {
      int score = 0;
      kiv::QualityDetails d{};
      if (kiv::EstimateImageQuality(images[i].width, images[i].height, images[i].pixels.data(), &score, &d) == 0 &&
          score < 1)
        why = ": " + a.plain[i] + " scores " + std::to_string(score) +
              ", and images scoring 0 or below cannot be stored";
    }
    if (why.empty() && a.wsq) why = " (WSQ compression failed or no memory)";
    Fail("the library refused the record with code " + std::to_string(code) + why);
  }
  std::string error;
  const bool written = WriteFileAtomically(a.output, record, length, &error);
  // Quality of each view, read back from the record's view headers.
  std::vector<uint8_t> quality;
  size_t offset = 32;
  for (size_t i = 0; i < count && offset + 14 <= length; ++i) {
    quality.push_back(record[offset + 7]);
    offset += (uint32_t(record[offset]) << 24) | (uint32_t(record[offset + 1]) << 16) |
              (uint32_t(record[offset + 2]) << 8) | record[offset + 3];
  }
  VeltAPI_FreeExportISOData(record);
  if (!written) Fail(error);
  std::printf("%s: %u bytes, %zu finger%s x %zu view%s, %dx%d, %s\n", a.output.c_str(), length,
              positions.size(), positions.size() == 1 ? "" : "s", views, views == 1 ? "" : "s",
              images[0].width, images[0].height, a.wsq ? "WSQ (0.75 bpp requested)" : "uncompressed");
  if (!a.quiet) {
    for (size_t i = 0; i < quality.size(); ++i)
      std::printf("  view %zu (finger %ld, view %zu): quality %u  %s\n", i + 1, positions[i / views],
                  i % views + 1, quality[i], a.plain[i].c_str());
  }
  return 0;
}

// --- import ----------------------------------------------------------------------------------

int Import(const Arguments& a) {
  if (a.plain.size() != 1) UsageError("import needs one RECORD");
  if (a.output.empty()) UsageError("import needs -o DIR");
  ImageFormat format = ImageFormat::kPgm;
  if (!a.format.empty()) {
    format = FormatFromPath("x." + a.format);
    if (format == ImageFormat::kUnknown || format == ImageFormat::kWsq)
      UsageError("bad --format '" + a.format + "' (pgm, png, tif, bmp or raw)");
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(a.plain[0], &bytes, &error)) Fail(error);
  if (bytes.size() > UINT32_MAX) Fail(a.plain[0] + ": record too large");
  ImportRawSet set{};
  const int32_t code = VeltAPI_ImportISOToRaw(bytes.data(), uint32_t(bytes.size()), &set);
  if (code != kResultOk)
    Fail(a.plain[0] + ": not a readable finger image record (library code " + std::to_string(code) + ")");
  if (!MakeDirectory(a.output)) {
    VeltAPI_FreeImportRawSet(&set);
    Fail("cannot create " + a.output + ": " + std::strerror(errno));
  }
  // Frame sizes of the WSQ views, read from the record the way the import reads them.
  std::vector<std::pair<int, int>> wsqFrames;
  if (bytes[29] == 2 && bytes.size() >= 46) {
    size_t offset = 32;
    for (unsigned i = 0; i < set.count && offset + 14 <= bytes.size(); ++i) {
      const uint32_t length = (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) |
                              (uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
      int32_t n = 0, w = 0, h = 0;
      if (length < 14 || offset + length > bytes.size() ||
          kiv::WsqStreamLength(&bytes[offset + 14], length - 14, &n) != 0 ||
          kiv::WsqProbeSize(&bytes[offset + 14], size_t(n), &w, &h) != 0)
        break;
      wsqFrames.emplace_back(w, h);
      offset += length;
    }
  }
  Progress progress(set.count, a.quiet);
  int status = 0;
  for (unsigned i = 0; i < set.count; ++i) {
    const ImportRawImage& view = set.images[i];
    char name[64];
    std::snprintf(name, sizeof name, "view-%02u-finger-%02u", i + 1, unsigned(view.fingerPosition));
    std::string path = a.output + "/" + name;
    int width = view.width, height = view.height;
    const bool wsq = bytes[29] == 2;
    // A WSQ view is decoded to the size of its frame header, which a foreign record may state
    // differently in its view header: the image takes the decoded size.
    if (wsq) {
      if (i >= wsqFrames.size()) {  // the import decoded it, so this does not happen
        std::fprintf(stderr, "kivfir: error: view %u: unreadable WSQ frame header\n", i + 1);
        status = 1;
        continue;
      }
      width = wsqFrames[i].first;
      height = wsqFrames[i].second;
    }
    const size_t pixels = size_t(width) * size_t(height);
    std::string writeError;
    bool ok;
    // Views of a record written with another codec hold data that is no raw image of the
    // stated size: they are written unchanged.
    if (wsq && pixels == 0) {
      std::fprintf(stderr, "kivfir: error: view %u: empty WSQ frame\n", i + 1);
      status = 1;
      continue;
    }
    if (!wsq && (pixels == 0 || view.length != pixels)) {
      path += ".bin";
      ok = WriteFileAtomically(path, view.pixels, view.length, &writeError);
    } else {
      Image image;
      image.width = width;
      image.height = height;
      image.pixels.assign(view.pixels, view.pixels + pixels);
      path += std::string(".") + FormatExtension(format);
      ok = WriteImage(path, image, &writeError);
    }
    if (!ok) {
      std::fprintf(stderr, "kivfir: error: %s\n", writeError.c_str());
      status = 1;
      continue;
    }
    if (!a.quiet) std::printf("%s  %dx%d\n", path.c_str(), width, height);
    progress.Step(i + 1, path);
  }
  std::printf("%s: %u image%s into %s\n", a.plain[0].c_str(), unsigned(set.count),
              set.count == 1 ? "" : "s", a.output.c_str());
  VeltAPI_FreeImportRawSet(&set);
  return status;
}

// --- quality ---------------------------------------------------------------------------------

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int Quality(const Arguments& a) {
  if (a.plain.empty()) UsageError("quality needs at least one image");
  Progress progress(a.plain.size(), a.quiet);
  int status = 0;
  if (a.json) std::printf("[\n");
  bool first = true;
  for (size_t i = 0; i < a.plain.size(); ++i) {
    const std::string& path = a.plain[i];
    Image image;
    std::string error;
    int score = 0;
    kiv::QualityDetails d{};
    int code = -1;
    if (!ReadImage(path, a.rawWidth, a.rawHeight, &image, &error)) {
      std::fprintf(stderr, "kivfir: error: %s\n", error.c_str());
    } else {
      code = kiv::EstimateImageQuality(image.width, image.height, image.pixels.data(), &score, &d);
      if (code == kiv::kEstimateUnsupportedSize)
        std::fprintf(stderr, "kivfir: error: %s: %dx%d is too small (at least %dx%d)\n", path.c_str(),
                     image.width, image.height, kiv::kMinimumEstimateWidth, kiv::kMinimumEstimateHeight);
      else if (code != 0)
        std::fprintf(stderr, "kivfir: error: %s: out of memory\n", path.c_str());
    }
    if (code != 0) {
      status = 1;
      progress.Step(i + 1, path);
      continue;
    }
    if (a.json) {
      std::printf("%s  {\"file\": %s, \"width\": %d, \"height\": %d, \"quality\": %d, "
                  "\"contrastScore\": %d, \"clarityScore\": %d, \"blockScore\": %d, "
                  "\"darkPixelPercent\": %d, \"consistencyScore\": %d, \"balanceScore\": %d, "
                  "\"areaScore\": %d, \"minutiaeScore\": %d}",
                  first ? "" : ",\n", JsonString(path).c_str(), image.width, image.height, score,
                  d.contrastScore, d.clarityScore, d.blockScore, d.darkPixelPercent,
                  d.consistencyScore, d.balanceScore, d.areaScore, d.minutiaeScore);
    } else {
      std::printf("%s: quality %d  contrast %d clarity %d block %d dark %d consistency %d "
                  "balance %d area %d minutiae %d\n",
                  path.c_str(), score, d.contrastScore, d.clarityScore, d.blockScore,
                  d.darkPixelPercent, d.consistencyScore, d.balanceScore, d.areaScore,
                  d.minutiaeScore);
    }
    first = false;
    std::fflush(stdout);
    progress.Step(i + 1, path);
  }
  if (a.json) std::printf("%s]\n", first ? "" : "\n");
  return status;
}

// --- info ------------------------------------------------------------------------------------

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

const char* CompressionName(unsigned code) {
  switch (code) {
    case 0: return "uncompressed, no bit packing";
    case 1: return "uncompressed, bit packed";
    case 2: return "WSQ";
    case 3: return "JPEG";
    case 4: return "JPEG 2000";
    case 5: return "PNG";
    default: return "unknown";
  }
}

int Info(const Arguments& a) {
  if (a.plain.size() != 1) UsageError("info needs one RECORD");
  std::vector<uint8_t> b;
  std::string error;
  if (!ReadFile(a.plain[0], &b, &error)) Fail(error);
  if (b.size() < 32) Fail(a.plain[0] + ": too short for a finger image record (" + std::to_string(b.size()) + " bytes)");
  uint64_t recordLength = 0;
  for (int i = 8; i < 14; ++i) recordLength = (recordLength << 8) | b[size_t(i)];
  auto text = [&](size_t at) {
    std::string s;
    for (size_t i = at; i < at + 4 && b[i] != 0; ++i) s += std::isprint(b[i]) ? char(b[i]) : '?';
    return s;
  };
  std::printf("%s: %zu bytes\n", a.plain[0].c_str(), b.size());
  std::printf("general header\n");
  std::printf("  format identifier       %s\n", text(0).c_str());
  std::printf("  version                 %s\n", text(4).c_str());
  std::printf("  record length           %llu%s\n", static_cast<unsigned long long>(recordLength),
              recordLength == b.size() ? "" : "  (differs from the file size)");
  std::printf("  capture device ID       %u\n", Be(&b[14], 2));
  std::printf("  acquisition level       %u\n", Be(&b[16], 2));
  std::printf("  fingers                 %u\n", b[18]);
  std::printf("  scale units             %u (%s)\n", b[19], b[19] == 1 ? "pixels per inch" : b[19] == 2 ? "pixels per cm" : "?");
  std::printf("  scan resolution         %u x %u\n", Be(&b[20], 2), Be(&b[22], 2));
  std::printf("  image resolution        %u x %u\n", Be(&b[24], 2), Be(&b[26], 2));
  std::printf("  pixel depth             %u\n", b[28]);
  std::printf("  compression             %u (%s)\n", b[29], CompressionName(b[29]));
  const unsigned fingers = b[18];
  if (fingers == 0) return 0;
  if (b.size() < 46) Fail(a.plain[0] + ": truncated before the first view header");
  const unsigned views = b[37];
  size_t offset = 32;
  for (unsigned i = 0; i < fingers * views; ++i) {
    if (offset + 14 > b.size()) Fail(a.plain[0] + ": view " + std::to_string(i + 1) + " is truncated");
    const uint8_t* v = &b[offset];
    const uint32_t length = Be(v, 4);
    std::printf("view %u at offset %zu\n", i + 1, offset);
    std::printf("  length                  %u (%u bytes of image data)\n", length, length >= 14 ? length - 14 : 0);
    std::printf("  finger position         %u\n", v[4]);
    std::printf("  count of views          %u\n", v[5]);
    std::printf("  view number             %u\n", v[6]);
    std::printf("  quality                 %u\n", v[7]);
    std::printf("  impression type         %u (%s)\n", v[8], v[8] == 0 ? "live-scan plain" : v[8] == 1 ? "live-scan rolled" : "other");
    std::printf("  size                    %u x %u\n", Be(v + 9, 2), Be(v + 11, 2));
    if (length < 14 || offset + length > b.size())
      Fail(a.plain[0] + ": view " + std::to_string(i + 1) + " runs past the end of the record");
    if (b[29] == 2 && length >= 16) {
      int32_t w = 0, h = 0, n = 0;
      if (kiv::WsqStreamLength(v + 14, length - 14, &n) == 0 && kiv::WsqProbeSize(v + 14, size_t(n), &w, &h) == 0)
        std::printf("  WSQ stream              %d bytes, frame %d x %d\n", n, w, h);
      else
        std::printf("  WSQ stream              not readable\n");
    }
    offset += length;
  }
  if (offset != b.size()) std::printf("%zu bytes after the last view\n", b.size() - offset);
  return 0;
}

// --- wsq, sample -----------------------------------------------------------------------------

int Wsq(int argc, char** argv) {
  if (argc < 3) UsageError("wsq needs encode or decode");
  const std::string mode = argv[2];
  const Arguments a = Parse(argc, argv, 3);
  if (a.plain.size() != 1 || a.output.empty()) UsageError("wsq " + mode + " needs INPUT -o OUTPUT");
  if (mode == "encode") {
    const Image image = Load(a.plain[0], a);
    std::vector<uint8_t> stream(image.pixels.size());
    int32_t length = 0;
    const int32_t code = kiv::WsqEncodeImage(stream.data(), float(a.bitrate), image.pixels.data(),
                                             image.width, image.height, 8, &length);
    if (code != 0) Fail("WSQ compression of " + a.plain[0] + " failed (codec code " + std::to_string(code) + ")");
    std::string error;
    if (!WriteFileAtomically(a.output, stream.data(), size_t(length), &error)) Fail(error);
    std::printf("%s: %d bytes, %dx%d, %.3f bits per pixel\n", a.output.c_str(), length, image.width,
                image.height, 8.0 * length / double(image.pixels.size()));
    return 0;
  }
  if (mode == "decode") {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFile(a.plain[0], &bytes, &error)) Fail(error);
    Image image;
    Arguments asWsq = a;
    if (!ReadImage(a.plain[0], 0, 0, &image, &error)) Fail(error);
    Save(a.output, image);
    std::printf("%s: %dx%d\n", a.output.c_str(), image.width, image.height);
    return 0;
  }
  UsageError("wsq needs encode or decode, not '" + mode + "'");
  return 2;
}

int Sample(const Arguments& a) {
  if (a.output.empty()) UsageError("sample needs -o IMAGE");
  if (!a.plain.empty()) UsageError("sample takes no plain arguments");
  const Image image = GenerateSample(int(a.width), int(a.height), uint32_t(a.seed));
  Save(a.output, image);
  std::printf("%s: synthetic fingerprint, %dx%d\n", a.output.c_str(), image.width, image.height);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) UsageError("a command is needed");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  if (command == "--version") {
    std::printf("kivfir %s\n", KIV_EXPORT_RAW_TO_ISO_VERSION);
    return 0;
  }
  if (command == "wsq") return Wsq(argc, argv);
  const Arguments a = Parse(argc, argv, 2);
  if (command == "export") return Export(a);
  if (command == "import") return Import(a);
  if (command == "quality") return Quality(a);
  if (command == "info") return Info(a);
  if (command == "sample") return Sample(a);
  UsageError("unknown command '" + command + "'");
  return 2;
}

}  // namespace
}  // namespace kivfir

int main(int argc, char** argv) {
  try {
    return kivfir::Run(argc, argv);
  } catch (const kivfir::Failure&) {
    return 1;
  }
}
