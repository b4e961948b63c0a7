// kivfir import: one image file per view of a finger image record, DIR/view-NN-finger-PP.EXT;
// the library reads its own records, record_formats.h those of the other formats.
// The folder is created, or must be empty unless --force (which replaces only the names
// written); every view is decoded, encoded and written under a temporary name before the first
// is renamed into place, and a failure or SIGINT/SIGTERM removes what this run wrote, so the
// folder gets all views or none.
// Reads the record, writes the folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KivExportRawToISO.h"
#include "api/fault_message.h"
#include "api/import_record.h"
#include "command.h"
#include "formats/finger_record.h"
#include "image_io.h"
#include "progress.h"
#include "read_input.h"
#include "record_formats.h"
#include "record_layout.h"
#include "write_output.h"

namespace kivfir {
namespace {

struct ImportOptions {
  std::string record;
  std::string output;
  std::string format = "pgm";
  uint64_t readLimit = kDefaultReadLimit;
  // The most the library may decode for the record, over all its WSQ views.
  uint64_t pixelBudget = kiv::kImportPixelBudget;
  bool force = false;
  bool quiet = false;
  // Read as the library does: a file without the record's identifier, or a record of no view,
  // gives no images instead of an error.
  bool lenient = false;
};

// Whether the folder exists and holds anything; a file that is not a folder fails.
bool FolderExists(const std::string& path, bool* empty) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    Fail("cannot use " + path + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) Fail("cannot use " + path + ": it exists and is not a folder");
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) Fail("cannot read " + path + ": " + std::strerror(errno));
  *empty = true;
  for (dirent* e; (e = readdir(dir)) != nullptr;) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) *empty = false;
  }
  closedir(dir);
  return true;
}

struct ViewFile {
  std::string path;
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
};

// Encodes every view of the imported set into its file's bytes.
std::vector<ViewFile> EncodeViews(const ImportRawSet& set, const RecordLayout& layout,
                                  uint8_t compression, const ImportOptions& a) {
  const ImageFormat format = FormatFromName(a.format);
  std::vector<ViewFile> files;
  for (unsigned i = 0; i < set.count; ++i) {
    const ImportRawImage& view = set.images[i];
    const std::string which =
        "view " + std::to_string(i + 1) + " of " + std::to_string(set.count) + ": ";
    char name[64];
    std::snprintf(name, sizeof name, "/view-%02u-finger-%02u", i + 1,
                  unsigned(view.fingerPosition));
    ViewFile file;
    file.path = a.output + name;
    file.width = view.width;
    file.height = view.height;
    const bool wsq = compression == kiv::kRecordCompressionWsq;
    // A WSQ view is decoded to the size of its frame header, which a foreign record may state
    // differently in its view header: the image takes the decoded size.
    if (wsq && i < layout.views.size()) {
      file.width = layout.views[i].wsqWidth;
      file.height = layout.views[i].wsqHeight;
    }
    const size_t pixels = size_t(file.width) * size_t(file.height);
    if (wsq && pixels == 0) Fail(InputName(a.record) + ": " + which + "no readable WSQ frame");
    if (!wsq && (pixels == 0 || view.length != pixels)) {
      // Views of a record written with another codec hold data that is no raw image of the
      // stated size: they are written unchanged.
      file.path += ".bin";
      file.bytes.assign(view.pixels, view.pixels + view.length);
    } else {
      Image image;
      image.width = file.width;
      image.height = file.height;
      image.pixels.assign(view.pixels, view.pixels + pixels);
      file.path += std::string(".") + FormatExtension(format);
      std::string reason;
      if (!EncodeImage(image, format, &file.bytes, &reason))
        Fail(InputName(a.record) + ": " + which + reason);
    }
    files.push_back(std::move(file));
  }
  return files;
}

// The views of a record of another format (record_formats.h), decoded and encoded likewise.
std::vector<ViewFile> EncodeRecordViews(const std::vector<uint8_t>& bytes, const ImportOptions& a) {
  const std::vector<RecordViewImage> views =
      DecodeRecordViews(bytes, InputName(a.record), a.pixelBudget);
  std::vector<ViewFile> files;
  for (size_t i = 0; i < views.size(); ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/view-%02zu-finger-%02u", i + 1, unsigned(views[i].finger));
    ViewFile file;
    file.width = views[i].image.width;
    file.height = views[i].image.height;
    file.path = a.output + name + "." + FormatExtension(FormatFromName(a.format));
    std::string reason;
    if (!EncodeImage(views[i].image, FormatFromName(a.format), &file.bytes, &reason))
      Fail(InputName(a.record) + ": view " + std::to_string(i + 1) + ": " + reason);
    files.push_back(std::move(file));
  }
  return files;
}

int RunImport(const ImportOptions& a) {
  if (a.output == "-")
    UsageError("import writes a folder, one file per view; standard output (-) cannot hold them");
  bool empty = true;
  const bool existed = FolderExists(a.output, &empty);
  if (existed && !empty && !a.force)
    Fail("cannot import into " + a.output +
         ": the folder is not empty (--force replaces the files the import writes)");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadInput(a.record, a.readLimit, &bytes, &error)) Fail(error);
  const std::string name = InputName(a.record);
  const kiv::formats::Format format = kiv::formats::RecogniseFormat(bytes.data(), bytes.size());
  std::vector<ViewFile> files;
  unsigned count = 0;
  if (format != kiv::formats::Format::kIso2005 && format != kiv::formats::Format::kUnknown) {
    files = EncodeRecordViews(bytes, a);
    count = unsigned(files.size());
  } else {
    const RecordLayout layout = ReadRecordLayout(bytes);
    if (!layout.isRecord && !a.lenient)
      Fail(name + ": " + layout.problem + " (--lenient reads it as the library does)");
    if (bytes.size() > UINT32_MAX) Fail(name + ": larger than a record can be");
    ImportRawSet set{};
    kiv::ImportFault fault;
    const kiv::Status status =
        kiv::ImportRecord(bytes.data(), bytes.size(), &set, &fault, a.pixelBudget);
    if (status == kiv::kRecordPixelBudget) {
      Fail(name + ": view " + std::to_string(fault.view) + " of " + std::to_string(fault.views) +
           ": the record's WSQ views decode to more than the pixel budget of " +
           std::to_string(a.pixelBudget) + " (see --max-pixels)");
    }
    if (status != kiv::kOk) {
      char why[160];
      kiv::FormatFault(why, sizeof why, "view", fault.view, fault.views, status);
      Fail(name + ": " + why);
    }
    if (set.count == 0 && !a.lenient) {
      VeltAPI_FreeImportRawSet(&set);
      Fail(name + ": the record holds no views (--lenient imports it into no files)");
    }
    try {
      files = EncodeViews(set, layout, layout.compression, a);
    } catch (...) {
      VeltAPI_FreeImportRawSet(&set);
      throw;
    }
    count = set.count;
    VeltAPI_FreeImportRawSet(&set);
  }

  // No view may be written over the record, by its name or through a link.
  std::vector<std::string> viewPaths;
  for (const ViewFile& f : files) viewPaths.push_back(f.path);
  RefuseOutputsAmongInputs(viewPaths, {a.record});

  if (!existed && mkdir(a.output.c_str(), 0777) != 0)
    Fail("cannot create " + a.output + ": " + std::strerror(errno));
  if (!existed) RemoveOnSignal(a.output);
  // Every view is written under its temporary name first; then the files the views replace are
  // set aside, the views renamed into place, and only then the old files removed: a failure or
  // a signal at any point leaves the folder with all the new views or all the old files.
  const Progress progress = StartProgress(files.size(), a.quiet);
  std::vector<PendingOutput> pending(files.size());
  std::vector<SetAside> asides(files.size());
  std::vector<std::string> placed;  // views renamed into place
  auto undo = [&](const std::string& why) {
    ClearProgress(progress);
    for (PendingOutput& p : pending) DiscardOutput(&p);
    for (const std::string& view : placed) unlink(view.c_str());
    for (SetAside& aside : asides) RestoreSetAside(&aside);
    if (!existed) rmdir(a.output.c_str());
    KeepWritten();
    Fail(why + " (nothing imported)");
  };
  for (size_t i = 0; i < files.size(); ++i) {
    if (!PrepareOutput(files[i].path, files[i].bytes, &pending[i], &error)) undo(error);
    StepProgress(progress, i + 1);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (pending[i].replaces && !pending[i].temporary.empty() &&
        !SetAsideFile(pending[i].target, &asides[i], &error))
      undo(error);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string target = pending[i].temporary.empty() ? "" : pending[i].target;
    // The name is registered before the view appears, so that no signal can come between.
    if (!target.empty()) RemoveOnSignal(target);
    if (!CommitOutput(&pending[i], &error)) undo(error);
    if (!target.empty()) placed.push_back(target);
  }
  KeepWrittenAndDropSetAside(&asides);
  if (!a.quiet) {
    for (const ViewFile& f : files) std::printf("%s  %dx%d\n", f.path.c_str(), f.width, f.height);
  }
  if (!a.quiet)
    std::printf("%s: %u image%s into %s (%s)\n", name.c_str(), count, count == 1 ? "" : "s",
                a.output.c_str(),
                kiv::formats::FormatTitle(format == kiv::formats::Format::kUnknown
                                              ? kiv::formats::Format::kIso2005
                                              : format));
  return kExitDone;
}

}  // namespace

CommandRun DefineImport(CLI::App* kivfir) {
  auto a = std::make_shared<ImportOptions>();
  CLI::App* c = kivfir->add_subcommand(
      "import", "One image file per view of a record: DIR/view-NN-finger-PP.EXT");
  AddRequired(c, "record", &a->record, "The finger image record, - for standard input", "RECORD");
  AddRequired(c, "-o,--output", &a->output, "The folder to write: new or empty", "DIR");
  AddChoice(c, "--format", &a->format, {"pgm", "png", "tif", "bmp", "raw"},
            "Image format of the views: pgm (default), png, tif, bmp, raw", "FORMAT");
  c->add_flag("--force", a->force,
              "Import into a folder that is not empty, replacing the names "
              "it writes");
  c->add_flag("--lenient", a->lenient,
              "Read as the library does: a file without the record identifier, or a record of "
              "no views, imports into no files instead of failing");
  AddReadLimit(c, &a->readLimit);
  AddWholeNumber(c, "--max-pixels", &a->pixelBudget, 1, INT64_MAX,
                 "Refuse a record whose views decode to more pixels in all, a pixel of WSQ "
                 "filters longer than 9/7 counting more (default 268435456)");
  AddQuiet(c, &a->quiet);
  return [a] { return RunImport(*a); };
}

}  // namespace kivfir
