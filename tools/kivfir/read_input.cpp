// Bounded reading of one input (see read_input.h).
#include "read_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivfir {

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool ReadInput(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
               std::string* error) {
  const std::string name = InputName(path);
  // Descriptor 0 belongs to the process, so neither fail nor the normal end closes it.
  const int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  // The message is built before fail is entered, so close cannot change the errno it reports.
  auto fail = [&](const std::string& message) {
    if (fd != 0) close(fd);
    *error = message;
    return false;
  };
  struct stat st;
  // Asks the open descriptor, not the path, so the checks concern the very file that is read.
  if (fstat(fd, &st) != 0) return fail("cannot read " + name + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("cannot read " + name + ": it is a folder");
  const std::string tooLarge = name + ": larger than the read limit of " + std::to_string(limit) +
                               " bytes (see --max-input-bytes)";
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) return fail(tooLarge);
  bytes->clear();
  // Only saves reallocations; the loop still reads to the end and checks the limit, should the
  // file grow meanwhile.
  if (S_ISREG(st.st_mode)) bytes->reserve(size_t(st.st_size));
  uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    // Checked before appending, so bytes never exceeds the limit. An input of exactly limit bytes
    // passes.
    if (bytes->size() + size_t(n) > limit) return fail(tooLarge);
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  if (fd != 0) close(fd);
  return true;
}

}  // namespace kivfir
