// Safe writing of one output (see write_output.h). The temporary files being written are kept
// in a small table that the signal handler reads, so that an interrupted run leaves none.
#include "write_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace kivfir {
namespace {

// Temporary files in progress and the files and folders of an unfinished import, for the signal
// handler (a tool's process state, not the library's).
constexpr int kSlots = 1024;
char g_temporary[kSlots][PATH_MAX];
std::atomic<bool> g_inUse[kSlots];
std::mutex g_slotLock;

int TakeSlot(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_slotLock);
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_inUse[i].load()) continue;
    std::memcpy(g_temporary[i], path.c_str(), path.size() + 1);
    g_inUse[i].store(true);
    return i;
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot >= 0) g_inUse[slot].store(false);
}

// The slots of RemoveOnSignal, released by KeepWritten.
std::vector<int> g_removals;

// Slots taken by RemoveOnSignal (the files of a set being written), apart from temporary files.
std::atomic<bool> g_isRemoval[kSlots];

// Files set aside: g_backup[i] goes back to g_original[i] on a signal, until the set is
// committed (KeepWrittenAndDropSetAside): from then on the new files stay and the set-aside ones
// are removed.
constexpr int kAsideSlots = 256;
char g_original[kAsideSlots][PATH_MAX];
char g_backup[kAsideSlots][PATH_MAX];
std::atomic<bool> g_asideInUse[kAsideSlots];
std::atomic<bool> g_committed{false};

extern "C" void RemoveTemporariesAndExit(int signal) {
  // New files first, then what was set aside goes back to its name, then the folders.
  const bool committed = g_committed.load();
  for (int i = 0; i < kSlots; ++i)
    if (g_inUse[i].load() && !(committed && g_isRemoval[i].load())) unlink(g_temporary[i]);
  for (int i = 0; i < kAsideSlots; ++i) {
    if (!g_asideInUse[i].load()) continue;
    if (committed)
      unlink(g_backup[i]);
    else
      rename(g_backup[i], g_original[i]);
  }
  for (int i = 0; i < kSlots; ++i)
    if (g_inUse[i].load()) rmdir(g_temporary[i]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The file a path finally names: symlinks followed, also dangling ones (whose target is then
// created). Returns the path itself when it is no link.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n <= 0) return current;
    target[n] = '\0';
    if (target[0] == '/') {
      current = target;
    } else {
      const size_t slash = current.rfind('/');
      current = (slash == std::string::npos ? "" : current.substr(0, slash + 1)) + target;
    }
  }
  return current;
}

mode_t CurrentUmask() {
  static const mode_t mask = [] {
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

void RemoveOnSignal(const std::string& path) {
  const int slot = TakeSlot(path);
  std::lock_guard<std::mutex> lock(g_slotLock);
  if (slot >= 0) {
    g_isRemoval[slot].store(true);
    g_removals.push_back(slot);
  }
}

void KeepWritten() {
  std::lock_guard<std::mutex> lock(g_slotLock);
  for (int slot : g_removals) {
    if (slot < 0 || slot >= kSlots) continue;
    // Released first: a committed set's signal must never see the view as a temporary file.
    ReleaseSlot(slot);
    g_isRemoval[slot].store(false);
  }
  g_removals.clear();
}

void KeepWrittenAndDropSetAside(std::vector<SetAside>* asides) {
  // One store commits the set: a signal from here on keeps the new files.
  g_committed.store(true);
  KeepWritten();
  for (SetAside& aside : *asides) {
    if (aside.backup.empty()) continue;
    unlink(aside.backup.c_str());
    g_asideInUse[aside.slot].store(false);
    aside = SetAside{};
  }
  g_committed.store(false);
}

std::string OutputName(const std::string& path) { return path == "-" ? "standard output" : path; }

void InstallCleanupHandlers() {
  CurrentUmask();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2})
    std::signal(signal, RemoveTemporariesAndExit);
  // A write beyond the file size limit (ulimit -f) then fails with EFBIG, which is reported.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool SetAsideFile(const std::string& path, SetAside* aside, std::string* error) {
  *aside = SetAside{};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name that does not exist yet (not created here: a signal before the rename then finds no
  // backup to put back, and the original is untouched).
  static std::atomic<unsigned> counter{0};
  std::string backup;
  struct stat st;
  do {
    backup = folder + "." + base + ".kivfir-old-" + std::to_string(getpid()) + "-" +
             std::to_string(counter.fetch_add(1));
  } while (lstat(backup.c_str(), &st) == 0);
  if (backup.size() >= PATH_MAX || path.size() >= PATH_MAX) {
    *error = "cannot set " + path + " aside: the name is too long";
    return false;
  }
  int slot = -1;
  {
    std::lock_guard<std::mutex> lock(g_slotLock);
    for (int i = 0; i < kAsideSlots && slot < 0; ++i)
      if (!g_asideInUse[i].load()) slot = i;
    if (slot < 0) {
      *error = "cannot set " + path + " aside: too many files at once";
      return false;
    }
    std::memcpy(g_backup[slot], backup.c_str(), backup.size() + 1);
    std::memcpy(g_original[slot], path.c_str(), path.size() + 1);
    // Registered before the rename: a signal after it puts the file back.
    g_asideInUse[slot].store(true);
  }
  if (std::rename(path.c_str(), backup.c_str()) != 0) {
    const int cause = errno;
    g_asideInUse[slot].store(false);
    *error = "cannot set " + path + " aside: " + std::strerror(cause);
    return false;
  }
  aside->original = path;
  aside->backup = backup;
  aside->slot = slot;
  return true;
}

void RestoreSetAside(SetAside* aside) {
  if (aside->backup.empty()) return;
  std::rename(aside->backup.c_str(), aside->original.c_str());
  g_asideInUse[aside->slot].store(false);
  *aside = SetAside{};
}

bool OutputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::string* input) {
  struct stat out;
  if (output == "-" || stat(output.c_str(), &out) != 0) return false;
  for (const std::string& path : inputs) {
    struct stat in;
    if (path != "-" && stat(path.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      *input = path;
      return true;
    }
  }
  return false;
}

bool AnyOutputIsAnInput(const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs, std::string* output,
                        std::string* input) {
  std::map<std::pair<dev_t, ino_t>, const std::string*> identities;
  for (const std::string& path : inputs) {
    struct stat in;
    if (path != "-" && stat(path.c_str(), &in) == 0)
      identities.emplace(std::make_pair(in.st_dev, in.st_ino), &path);
  }
  for (const std::string& path : outputs) {
    struct stat out;
    if (path == "-" || stat(path.c_str(), &out) != 0) continue;
    const auto found = identities.find(std::make_pair(out.st_dev, out.st_ino));
    if (found != identities.end()) {
      *output = path;
      *input = *found->second;
      return true;
    }
  }
  return false;
}

namespace {

// Prepares the output with what write puts into an open descriptor (false with errno set).
bool PrepareWith(const std::string& path, const std::function<bool(int fd)>& write,
                 PendingOutput* pending, std::string* error) {
  *pending = PendingOutput{};
  const std::string name = OutputName(path);
  auto fail = [&](const std::string& cause) {
    *error = "cannot write " + name + ": " + cause;
    return false;
  };
  if (path == "-") {
    std::fflush(stdout);
    if (!write(1)) return fail(std::strerror(errno));
    return true;
  }
  const std::string target = FollowLinks(path);
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail("it is a folder");
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO: written in place, never replaced.
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    const bool ok = write(fd);
    const int cause = errno;
    if (close(fd) != 0 || !ok) return fail(std::strerror(ok ? errno : cause));
    return true;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + base + ".kivfir-XXXXXX";
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  // The slot is taken before the file exists, so that a signal between the two cannot leave it.
  const int slot = TakeSlot(temporary);
  char* chosen = slot >= 0 ? g_temporary[slot] : pattern.data();
  const int fd = mkstemp(chosen);
  if (fd < 0) {
    const int cause = errno;
    ReleaseSlot(slot);
    return fail(std::strerror(cause));
  }
  temporary = chosen;
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  bool ok = fchmod(fd, mode) == 0 && write(fd);
  int cause = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    cause = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    ReleaseSlot(slot);
    return fail(std::strerror(cause));
  }
  pending->temporary = temporary;
  pending->target = target;
  pending->slot = slot;
  pending->replaces = exists;
  return true;
}

bool PrepareBytes(const std::string& path, const uint8_t* data, size_t size, PendingOutput* pending,
                  std::string* error) {
  return PrepareWith(
      path, [&](int fd) { return WriteAll(fd, data, size); }, pending, error);
}

}  // namespace

bool PrepareOutput(const std::string& path, const std::vector<uint8_t>& bytes,
                   PendingOutput* pending, std::string* error) {
  return PrepareBytes(path, bytes.data(), bytes.size(), pending, error);
}

bool CommitOutput(PendingOutput* pending, std::string* error) {
  if (pending->temporary.empty()) return true;
  const bool ok = std::rename(pending->temporary.c_str(), pending->target.c_str()) == 0;
  const int cause = errno;
  if (!ok) {
    unlink(pending->temporary.c_str());
    *error = "cannot write " + pending->target + ": " + std::strerror(cause);
  }
  ReleaseSlot(pending->slot);
  pending->temporary.clear();
  pending->slot = -1;
  return ok;
}

void DiscardOutput(PendingOutput* pending) {
  if (pending->temporary.empty()) return;
  unlink(pending->temporary.c_str());
  ReleaseSlot(pending->slot);
  pending->temporary.clear();
  pending->slot = -1;
}

bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  PendingOutput pending;
  return PrepareOutput(path, bytes, &pending, error) && CommitOutput(&pending, error);
}

bool WriteOutput(const std::string& path, const std::string& head, const std::vector<uint8_t>& body,
                 std::string* error) {
  PendingOutput pending;
  auto write = [&](int fd) {
    return WriteAll(fd, reinterpret_cast<const uint8_t*>(head.data()), head.size()) &&
           WriteAll(fd, body.data(), body.size());
  };
  return PrepareWith(path, write, &pending, error) && CommitOutput(&pending, error);
}

bool WriteOutputParts(const std::string& path, const std::string& head, std::FILE* middle,
                      const std::string& tail, std::string* error) {
  PendingOutput pending;
  auto write = [&](int fd) {
    if (!WriteAll(fd, reinterpret_cast<const uint8_t*>(head.data()), head.size())) return false;
    std::rewind(middle);
    std::vector<uint8_t> chunk(size_t(1) << 16);
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), middle)) > 0;)
      if (!WriteAll(fd, chunk.data(), n)) return false;
    if (std::ferror(middle)) {
      errno = EIO;
      return false;
    }
    return WriteAll(fd, reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  };
  return PrepareWith(path, write, &pending, error) && CommitOutput(&pending, error);
}

bool WriteOutput(const std::string& path, const std::string& text, std::string* error) {
  PendingOutput pending;
  return PrepareBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &pending,
                      error) &&
         CommitOutput(&pending, error);
}

}  // namespace kivfir
