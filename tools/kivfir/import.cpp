// kivfir import: one image file per view of a finger image record, DIR/view-NN-finger-PP.EXT.
// Reads the record, writes the folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"
#include "command.h"
#include "image_io.h"
#include "progress.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

struct ImportOptions {
  std::string record;
  std::string output;
  std::string format = "pgm";
  bool quiet = false;
};

// Creates a folder; true when it exists afterwards.
bool MakeDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

int RunImport(const ImportOptions& a) {
  const ImageFormat format = FormatFromPath("x." + a.format);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(a.record, &bytes, &error)) Fail(error);
  if (bytes.size() > UINT32_MAX) Fail(a.record + ": record too large");
  ImportRawSet set{};
  const int32_t code = VeltAPI_ImportISOToRaw(bytes.data(), uint32_t(bytes.size()), &set);
  if (code != kResultOk)
    Fail(a.record + ": not a readable finger image record (library code " + std::to_string(code) +
         ")");
  if (!MakeDirectory(a.output)) {
    VeltAPI_FreeImportRawSet(&set);
    Fail("cannot create " + a.output + ": " + std::strerror(errno));
  }
  // Frame sizes of the WSQ views, read from the record the way the import reads them.
  std::vector<std::pair<int, int>> wsqFrames;
  if (bytes[29] == 2 && bytes.size() >= 46) {
    size_t offset = 32;
    for (unsigned i = 0; i < set.count && offset + 14 <= bytes.size(); ++i) {
      const uint32_t length = (uint32_t(bytes[offset]) << 24) |
                              (uint32_t(bytes[offset + 1]) << 16) |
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
  const Progress progress = StartProgress(set.count, a.quiet);
  int status = kExitDone;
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
        PrintError("view " + std::to_string(i + 1) + ": unreadable WSQ frame header");
        status = kExitFailed;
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
      PrintError("view " + std::to_string(i + 1) + ": empty WSQ frame");
      status = kExitFailed;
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
      PrintError(writeError);
      status = kExitFailed;
      continue;
    }
    if (!a.quiet) std::printf("%s  %dx%d\n", path.c_str(), width, height);
    StepProgress(progress, i + 1);
  }
  std::printf("%s: %u image%s into %s\n", a.record.c_str(), unsigned(set.count),
              set.count == 1 ? "" : "s", a.output.c_str());
  VeltAPI_FreeImportRawSet(&set);
  return status;
}

}  // namespace

CommandRun DefineImport(CLI::App* kivfir) {
  auto a = std::make_shared<ImportOptions>();
  CLI::App* c = kivfir->add_subcommand(
      "import", "One image file per view of a record: DIR/view-NN-finger-PP.EXT");
  c->add_option("record", a->record, "The finger image record")->required()->type_name("RECORD");
  c->add_option("-o,--output", a->output, "The folder to write")->required()->type_name("DIR");
  c->add_option("--format", a->format, "Image format of the views (default pgm)")
      ->check(CLI::IsMember({"pgm", "png", "tif", "bmp", "raw"}))
      ->type_name("FORMAT");
  AddQuiet(c, &a->quiet);
  return [a] { return RunImport(*a); };
}

}  // namespace kivfir
