// kivfir info: the general header and the view headers of a finger image record. Reads the
// record, prints to stdout.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

struct InfoOptions {
  std::string record;
  bool quiet = false;
};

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

int RunInfo(const InfoOptions& a) {
  std::vector<uint8_t> b;
  std::string error;
  if (!ReadFile(a.record, &b, &error)) Fail(error);
  if (b.size() < 32)
    Fail(a.record + ": too short for a finger image record (" + std::to_string(b.size()) +
         " bytes)");
  uint64_t recordLength = 0;
  for (int i = 8; i < 14; ++i) recordLength = (recordLength << 8) | b[size_t(i)];
  auto text = [&](size_t at) {
    std::string s;
    for (size_t i = at; i < at + 4 && b[i] != 0; ++i) s += std::isprint(b[i]) ? char(b[i]) : '?';
    return s;
  };
  std::printf("%s: %zu bytes\n", a.record.c_str(), b.size());
  std::printf("general header\n");
  std::printf("  format identifier       %s\n", text(0).c_str());
  std::printf("  version                 %s\n", text(4).c_str());
  std::printf("  record length           %llu%s\n", static_cast<unsigned long long>(recordLength),
              recordLength == b.size() ? "" : "  (differs from the file size)");
  std::printf("  capture device ID       %u\n", Be(&b[14], 2));
  std::printf("  acquisition level       %u\n", Be(&b[16], 2));
  std::printf("  fingers                 %u\n", b[18]);
  std::printf("  scale units             %u (%s)\n", b[19],
              b[19] == 1   ? "pixels per inch"
              : b[19] == 2 ? "pixels per cm"
                           : "?");
  std::printf("  scan resolution         %u x %u\n", Be(&b[20], 2), Be(&b[22], 2));
  std::printf("  image resolution        %u x %u\n", Be(&b[24], 2), Be(&b[26], 2));
  std::printf("  pixel depth             %u\n", b[28]);
  std::printf("  compression             %u (%s)\n", b[29], CompressionName(b[29]));
  const unsigned fingers = b[18];
  if (fingers == 0) return kExitDone;
  if (b.size() < 46) Fail(a.record + ": truncated before the first view header");
  const unsigned views = b[37];
  size_t offset = 32;
  for (unsigned i = 0; i < fingers * views; ++i) {
    if (offset + 14 > b.size())
      Fail(a.record + ": view " + std::to_string(i + 1) + " is truncated");
    const uint8_t* v = &b[offset];
    const uint32_t length = Be(v, 4);
    std::printf("view %u at offset %zu\n", i + 1, offset);
    std::printf("  length                  %u (%u bytes of image data)\n", length,
                length >= 14 ? length - 14 : 0);
    std::printf("  finger position         %u\n", v[4]);
    std::printf("  count of views          %u\n", v[5]);
    std::printf("  view number             %u\n", v[6]);
    std::printf("  quality                 %u\n", v[7]);
    std::printf("  impression type         %u (%s)\n", v[8],
                v[8] == 0   ? "live-scan plain"
                : v[8] == 1 ? "live-scan rolled"
                            : "other");
    std::printf("  size                    %u x %u\n", Be(v + 9, 2), Be(v + 11, 2));
    if (length < 14 || offset + length > b.size())
      Fail(a.record + ": view " + std::to_string(i + 1) + " runs past the end of the record");
    if (b[29] == 2 && length >= 16) {
      int32_t w = 0, h = 0, n = 0;
      if (kiv::WsqStreamLength(v + 14, length - 14, &n) == 0 &&
          kiv::WsqProbeSize(v + 14, size_t(n), &w, &h) == 0)
        std::printf("  WSQ stream              %d bytes, frame %d x %d\n", n, w, h);
      else
        std::printf("  WSQ stream              not readable\n");
    }
    offset += length;
  }
  if (offset != b.size()) std::printf("%zu bytes after the last view\n", b.size() - offset);
  return kExitDone;
}

}  // namespace

CommandRun DefineInfo(CLI::App* kivfir) {
  auto a = std::make_shared<InfoOptions>();
  CLI::App* c =
      kivfir->add_subcommand("info", "The general header and the view headers of a record");
  c->add_option("record", a->record, "The finger image record")->required()->type_name("RECORD");
  AddQuiet(c, &a->quiet);
  return [a] { return RunInfo(*a); };
}

}  // namespace kivfir
