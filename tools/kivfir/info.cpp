// kivfir info: the general header and the view headers of a finger image record, from the
// tool's reading of its layout; records of the other formats (and --json) through
// record_formats.h. A file that is no record is refused before anything prints; a
// record with a broken view prints the views before it, then the problem. Reads the record,
// prints to stdout.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check_record.h"
#include "command.h"
#include "formats/finger_record.h"
#include "read_input.h"
#include "record_formats.h"
#include "record_layout.h"
#include "support/byte_order.h"

namespace kivfir {
namespace {

struct InfoOptions {
  std::string record;
  uint64_t readLimit = kDefaultReadLimit;
  bool quiet = false;
  bool json = false;
};

int RunInfo(const InfoOptions& a) {
  std::vector<uint8_t> b;
  std::string error;
  if (!ReadInput(a.record, a.readLimit, &b, &error)) Fail(error);
  const std::string name = InputName(a.record);
  // Records of the other formats, and every record as JSON (record_formats.h).
  const kiv::formats::Format format = kiv::formats::RecogniseFormat(b.data(), b.size());
  if (a.json ||
      (format != kiv::formats::Format::kIso2005 && format != kiv::formats::Format::kUnknown)) {
    PrintRecordInfo(b, name, a.json);
    return kExitDone;
  }
  const RecordLayout layout = ReadRecordLayout(b);
  if (!layout.isRecord) Fail(name + ": " + layout.problem);
  auto text = [&](size_t at) {
    std::string s;
    for (size_t i = at; i < at + 4 && b[i] != 0; ++i) s += std::isprint(b[i]) ? char(b[i]) : '?';
    return s;
  };
  std::printf("%s: %zu bytes, %s\n", name.c_str(), b.size(),
              kiv::formats::FormatTitle(kiv::formats::Format::kIso2005));
  std::printf("general header\n");
  std::printf("  format identifier       %s\n", text(kiv::kHeaderFormatIdentifier).c_str());
  std::printf("  version                 %s\n", text(kiv::kHeaderVersion).c_str());
  std::printf("  record length           %llu%s\n",
              static_cast<unsigned long long>(layout.storedLength),
              layout.storedLength == b.size() ? "" : "  (differs from the file size)");
  std::printf("  capture device ID       %u\n", kiv::ReadBigEndian16(&b[kiv::kHeaderDeviceId]));
  std::printf("  acquisition level       %u\n",
              kiv::ReadBigEndian16(&b[kiv::kHeaderAcquisitionLevel]));
  std::printf("  fingers                 %u%s\n", b[kiv::kHeaderFingerCount],
              layout.expectedViews == layout.fingers && layout.expectedViews > 1 &&
                      !layout.views.empty() && layout.views[0].header.countOfViews > 1
                  ? "  (the number of views, as some writers store it)"
                  : "");
  std::printf("  scale units             %u (%s)\n", b[kiv::kHeaderScaleUnits],
              b[kiv::kHeaderScaleUnits] == 1   ? "pixels per inch"
              : b[kiv::kHeaderScaleUnits] == 2 ? "pixels per cm"
                                               : "?");
  const uint8_t units = b[kiv::kHeaderScaleUnits];
  const char* unit = units == 1 ? " ppi" : units == 2 ? " ppcm" : "";
  std::printf("  scan resolution         %u x %u%s\n",
              kiv::ReadBigEndian16(&b[kiv::kHeaderScanResolution]),
              kiv::ReadBigEndian16(&b[kiv::kHeaderScanResolution + 2]), unit);
  std::printf("  image resolution        %u x %u%s\n",
              kiv::ReadBigEndian16(&b[kiv::kHeaderImageResolution]),
              kiv::ReadBigEndian16(&b[kiv::kHeaderImageResolution + 2]), unit);
  std::printf("  pixel depth             %u\n", b[kiv::kHeaderPixelDepth]);
  std::printf("  compression             %u (%s)\n", layout.compression,
              CompressionFullName(layout.compression));
  for (size_t i = 0; i < layout.views.size(); ++i) {
    const ViewLayout& v = layout.views[i];
    std::printf("view %zu at offset %zu\n", i + 1, v.offset);
    std::printf("  length                  %u (%u bytes of image data)\n", v.header.length,
                v.header.length - uint32_t(kiv::kViewHeaderSize));
    std::printf("  finger position         %u\n", v.header.fingerPosition);
    std::printf("  count of views          %u\n", v.header.countOfViews);
    std::printf("  view number             %u\n", v.header.viewNumber);
    std::printf("  quality                 %u\n", v.header.quality);
    std::printf("  impression type         %u (%s)\n", v.header.impressionType,
                v.header.impressionType == 0   ? "live-scan plain"
                : v.header.impressionType == 1 ? "live-scan rolled"
                                               : "other");
    std::printf("  size                    %u x %u\n", v.header.width, v.header.height);
    if (layout.compression == kiv::kRecordCompressionWsq && v.wsqWidth > 0)
      std::printf("  WSQ stream              %d bytes, frame %d x %d\n", v.wsqLength, v.wsqWidth,
                  v.wsqHeight);
  }
  std::fflush(stdout);
  if (!layout.problem.empty()) Fail(name + ": " + layout.problem);
  if (layout.end != b.size()) std::printf("%zu bytes after the last view\n", b.size() - layout.end);
  return kExitDone;
}

}  // namespace

CommandRun DefineInfo(CLI::App* kivfir) {
  auto a = std::make_shared<InfoOptions>();
  CLI::App* c =
      kivfir->add_subcommand("info",
                             "The header fields and the views of a record (ISO/IEC 19794-4:2005 "
                             "or 2011, ANSI/INCITS 381-2004, ANSI/NIST-ITL)");
  AddRequired(c, "record", &a->record, "The finger image record, - for standard input", "RECORD");
  c->add_flag("--json", a->json, "Every header field by name, as one JSON object");
  AddReadLimit(c, &a->readLimit);
  AddQuiet(c, &a->quiet);
  return [a] { return RunInfo(*a); };
}

}  // namespace kivfir
