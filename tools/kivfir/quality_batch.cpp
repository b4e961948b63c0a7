// Rating images on several threads, results in input order (see quality_batch.h).
#include "quality_batch.h"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <new>
#include <thread>

namespace kivfir {

QualityResult RateImage(const std::string& path, const RateOptions& options, size_t index) {
  QualityResult r;
  r.path = path;
  try {
    Image image;
    if (!ReadImage(path, options.input, &image, &r.error)) return r;
    r.width = image.width;
    r.height = image.height;
    r.statedPpi = image.statedPpi;
    r.warning = image.warning;
    int code = 0;
    if (options.observed) {
      const QualityObservation o = ObserveQuality(image.width, image.height, image.pixels.data());
      code = o.code;
      r.rated = o.rated;
      if (code == kiv::kOk) r.observedError = options.observed(index, image, o);
    } else {
      code = kiv::RateImage(image.width, image.height, size_t(image.width), image.pixels.data(),
                            &r.rated);
    }
    r.score = r.rated.score;
    r.details = r.rated.details;
    if (code == kiv::kImageTooSmall)
      r.error = path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " is too small (at least " + std::to_string(kiv::kMinimumEstimateWidth) + "x" +
                std::to_string(kiv::kMinimumEstimateHeight) + ")";
    else if (code == kiv::kNoMemory)
      r.error = path + ": out of memory";
    else if (code != kiv::kOk)
      r.error = path + ": " + kiv::StatusName(code);
  } catch (const std::bad_alloc&) {
    r.error = path + ": out of memory";
  }
  return r;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

int JobsFor(int cores, uint64_t availableMemory, uint64_t budget) {
  const uint64_t fit = budget == 0 ? uint64_t(cores) : availableMemory / budget;
  return int(std::max<uint64_t>(1, std::min<uint64_t>(uint64_t(std::max(cores, 1)), fit)));
}

int DefaultJobs(uint64_t budget) {
  // MemAvailable of /proc/meminfo, else the free pages; all cores when neither is known.
  uint64_t available = 0;
  if (FILE* info = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, info) != nullptr)
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) available = uint64_t(kib) << 10;
    std::fclose(info);
  }
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) available = uint64_t(pages) * uint64_t(size);
  }
  const int cores = AvailableCores();
  return available == 0 ? cores : JobsFor(cores, available, budget);
}

void RateAll(const std::vector<std::string>& paths, const RateOptions& options, int jobs,
             const std::function<void(const QualityResult&)>& done) {
  const size_t n = paths.size();
  jobs = std::max(1, std::min<int>(jobs, int(n)));
  if (jobs == 1) {
    for (size_t i = 0; i < n; ++i) done(RateImage(paths[i], options, i));
    return;
  }
  // Only the results that are done but not yet handed on are held (those that finished ahead
  // of an earlier one), so that memory does not grow with the number of images.
  std::map<size_t, QualityResult> finished;
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable changed;
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      QualityResult r = RateImage(paths[i], options, i);
      std::lock_guard<std::mutex> guard(lock);
      finished.emplace(i, std::move(r));
      changed.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) workers.emplace_back(work);
  for (size_t i = 0; i < n; ++i) {
    QualityResult r;
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return finished.count(i) != 0; });
      const auto found = finished.find(i);
      r = std::move(found->second);
      finished.erase(found);
    }
    done(r);
  }
  for (std::thread& t : workers) t.join();
}

std::vector<std::string> MapFileNames(const std::string& dir,
                                      const std::vector<std::string>& images,
                                      const std::string& suffix, bool stem) {
  std::set<std::string> taken;
  std::vector<std::string> paths;
  for (const std::string& image : images) {
    const std::filesystem::path path(image);
    const std::string name =
        image == "-" ? "stdin" : (stem ? path.stem() : path.filename()).string();
    std::string candidate = name;
    for (int n = 2; !taken.insert(candidate).second; ++n)
      candidate = name + "-" + std::to_string(n);
    paths.push_back((std::filesystem::path(dir) / (candidate + suffix)).string());
  }
  return paths;
}

bool ImagesBelow(const std::string& folder, std::vector<std::string>* paths, std::string* error) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *error = "cannot read " + folder + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  for (dirent* e; (e = readdir(dir)) != nullptr;) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    struct stat st, link;
    if (stat(path.c_str(), &st) != 0 || lstat(path.c_str(), &link) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (S_ISLNK(link.st_mode)) continue;  // linked folders are not followed: no loops
      if (!ImagesBelow(path, paths, error)) return false;
    } else if (FormatFromPath(path) != ImageFormat::kUnknown) {
      paths->push_back(path);
    }
  }
  return true;
}

}  // namespace kivfir
