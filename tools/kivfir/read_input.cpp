// Bounded reading of one input (see read_input.h).
#include "read_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivfir {

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool ReadInput(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
               std::string* error) {
  const std::string name = InputName(path);
  const int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  auto fail = [&](const std::string& message) {
    if (fd != 0) close(fd);
    *error = message;
    return false;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail("cannot read " + name + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("cannot read " + name + ": it is a folder");
  const std::string tooLarge = name + ": larger than the read limit of " + std::to_string(limit) +
                               " bytes (see --max-input-bytes)";
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) return fail(tooLarge);
  // Read straight into the buffer: a regular file in one read of its size and one that finds
  // its end, anything else in steps that double. The buffer never holds more than one byte
  // beyond the limit, the byte that tells that the input is larger.
  const uint64_t most = limit + 1;
  const uint64_t first =
      std::max<uint64_t>(S_ISREG(st.st_mode) ? uint64_t(st.st_size) + 1 : 0, uint64_t(1) << 16);
  bytes->clear();
  size_t used = 0;
  for (;;) {
    if (used == bytes->size())
      bytes->resize(size_t(std::min(most, used == 0 ? first : uint64_t(used) * 2)));
    const ssize_t n = read(fd, bytes->data() + used, bytes->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    used += size_t(n);
    if (used > limit) return fail(tooLarge);
  }
  bytes->resize(used);
  if (fd != 0) close(fd);
  return true;
}

}  // namespace kivfir
