// Rating inputs that may be records (quality_records.h). A regular file is taken for a record when
// its first bytes are a record's ("FIR" and a zero byte, or a transaction's "1.0") and its content
// is one of the four formats; its views are decoded (record_formats.h) and rated on the calling
// thread, one result per view. Reads the files; writes nothing.
#include "quality_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "formats/finger_record.h"
#include "api/rate_image.h"
#include "read_input.h"
#include "record_formats.h"
#include "support/status.h"

namespace kivfir {
namespace {

namespace fmt = kiv::formats;

// The record's bytes when the file is one; false for anything else (left to the image readers).
bool ReadRecordFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes) {
  // Only a regular file is looked into: standard input, a FIFO or a device is read once, by
  // the image reader.
  struct stat st;
  if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[4] = {0};
  ssize_t n;
  while ((n = read(fd, head, sizeof head)) < 0 && errno == EINTR) {
  }
  close(fd);
  const bool fir = n == 4 && std::memcmp(head, "FIR", 4) == 0;
  const bool transaction = n == 4 && head[0] == '1' && head[1] == '.' && head[2] == '0';
  if (!fir && !transaction) return false;
  std::string error;
  if (!ReadInput(path, limit, bytes, &error)) return false;
  return fmt::RecogniseFormat(bytes->data(), bytes->size()) != fmt::Format::kUnknown;
}

std::vector<QualityResult> RateRecord(const std::string& path, const std::vector<uint8_t>& bytes,
                                      const RateOptions& options) {
  std::vector<QualityResult> results;
  const fmt::ReadResult read = fmt::ReadRecord(bytes.data(), bytes.size());
  const char* title = fmt::FormatTitle(fmt::RecogniseFormat(bytes.data(), bytes.size()));
  if (!read.ok || read.record.views.empty()) {
    QualityResult r;
    r.path = path;
    r.error = path + ": " + title + ": " +
              (read.findings.empty() ? "holds no views" : FormatFindingText(read.findings[0]));
    return {r};
  }
  // One budget for the whole record, as the import counts it: a record beyond it is refused
  // before any of its views is decoded.
  RecordBudget budget;
  std::string refusal;
  if (!PlanRecordBudget(read.record.views, options.input.pixelBudget, &budget, &refusal)) {
    QualityResult r;
    r.path = path;
    r.error = path + ": " + refusal;
    return {r};
  }
  for (size_t i = 0; i < read.record.views.size(); ++i) {
    const fmt::FingerView& v = read.record.views[i];
    QualityResult r;
    r.path = path + " view " + std::to_string(i + 1) + " (finger " + std::to_string(v.finger) +
             ", " + title + ")";
    Image image;
    std::string reason;
    const double ppi = v.scaleUnits == 2 ? v.imageH * 2.54 : v.imageH;
    if (options.observed) {
      r.error = r.path + ": quality maps are drawn for image files, not for the views of records";
    } else if (!DecodeRecordView(v, &budget, &image, &reason)) {
      r.error = r.path + ": " + reason;
    } else if (v.scaleUnits != 0 && (ppi < 497.5 || ppi > 502.5) &&
               options.input.resolution != ResolutionRule::kAssume500) {
      r.error = r.path + ": the view is at " + std::to_string(int(ppi + 0.5)) +
                " ppi; the estimator rates 500 ppi images (--assume-500 rates it as it is)";
    } else {
      // Rated as RateImage rates an image file.
      r.width = image.width;
      r.height = image.height;
      const kiv::Status code = kiv::RateImage(image.width, image.height, size_t(image.width),
                                              image.pixels.data(), &r.rated);
      r.score = r.rated.score;
      r.details = r.rated.details;
      if (code != kiv::kOk) r.error = r.path + ": " + kiv::StatusName(code);
    }
    results.push_back(std::move(r));
  }
  return results;
}

}  // namespace

void RateInputs(const std::vector<std::string>& paths, const RateOptions& options, int jobs,
                const std::function<void(const QualityResult&)>& done) {
  size_t start = 0;  // the first image path not yet rated
  auto rateImages = [&](size_t end) {
    if (end <= start) return;
    const std::vector<std::string> run(paths.begin() + start, paths.begin() + end);
    RateOptions shifted = options;
    if (options.observed) {
      // The observer takes the place in the whole list.
      const size_t offset = start;
      shifted.observed = [&options, offset](size_t i, const Image& image,
                                            const QualityObservation& o) {
        return options.observed(i + offset, image, o);
      };
    }
    RateAll(run, shifted, jobs, done);
  };
  for (size_t i = 0; i < paths.size(); ++i) {
    std::vector<uint8_t> bytes;
    if (!ReadRecordFile(paths[i], options.input.readLimit, &bytes)) continue;
    rateImages(i);
    for (const QualityResult& r : RateRecord(paths[i], bytes, options)) done(r);
    start = i + 1;
  }
  rateImages(paths.size());
}

}  // namespace kivfir
