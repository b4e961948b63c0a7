// Rating many images on several threads: each worker takes the next file, reads and rates it;
// the results are handed back in input order, each as soon as it and all before it are done.
// Used by `kivfir quality` and by the benchmark of its throughput.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "image_io.h"
#include "quality/estimate_image_quality.h"
#include "quality_observation.h"

namespace kivfir {

// What rating one image needs; `quality` adds its output options to it.
struct RateOptions {
  ReadOptions input;
  // When set, each image is rated through the estimator's observer and this runs on the worker
  // with the image's place in the list, the image and what the estimate observed (the quality
  // maps); it returns an error line, or "" when done.
  std::function<std::string(size_t index, const Image& image, const QualityObservation& o)>
      observed;
};

// The outcome for one image: its scores, or the one-line reason it has none.
struct QualityResult {
  std::string path;
  int width = 0, height = 0;
  int score = 0;
  kiv::QualityDetails details{};
  kiv::RatedImage rated;  // what the estimate found (foreground, minutiae, singular points)
  double statedPpi = 0;
  std::string warning;        // what reading changed (Image::warning)
  std::string error;          // empty when rated
  std::string observedError;  // what RateOptions::observed returned
};

// Reads and rates one image, the index-th of its list; never throws.
QualityResult RateImage(const std::string& path, const RateOptions& options, size_t index = 0);

// The cores this process may run on (its CPU affinity, as taskset sets it), at least 1.
int AvailableCores();

// The default number of jobs: the cores, but no more than the memory now available holds
// budgets (each job may hold an image of up to budget bytes); at least 1.
int DefaultJobs(uint64_t budget);
// The number of budgets that fit in availableMemory bytes, bounded by cores; at least 1.
int JobsFor(int cores, uint64_t availableMemory, uint64_t budget);

// Rates every path with `jobs` threads (at least 1) and calls `done` on the calling thread with
// each result, in the order of `paths`.
void RateAll(const std::vector<std::string>& paths, const RateOptions& options, int jobs,
             const std::function<void(const QualityResult&)>& done);

// Files in dir named after each image, in input order: DIR/NAME + suffix after the image's file
// name (its stem, without the extension, when stem is set; stdin for standard input), with -2,
// -3, ... added to a name an earlier image took.
std::vector<std::string> MapFileNames(const std::string& dir,
                                      const std::vector<std::string>& images,
                                      const std::string& suffix, bool stem = false);

// The image files below a folder, recursively, in name order: those with an image extension
// (.pgm .png .tif .tiff .bmp .wsq .jpg .jpeg .jp2 .j2k .j2c .raw .gray).
bool ImagesBelow(const std::string& folder, std::vector<std::string>* paths, std::string* error);

}  // namespace kivfir
