#include "frontend/bounded_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace frontend {

bool PathExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string ReadRegularFile(const std::string &path, size_t maxBytes, const std::string &what) {
  // Opened without waiting: a FIFO with no writer would otherwise block here.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + what + " " + path + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw std::runtime_error("cannot read " + what + " " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) {
    const char *kind = S_ISFIFO(st.st_mode) ? "a pipe" : S_ISDIR(st.st_mode) ? "a directory"
                       : (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? "a device" : "not a regular file";
    throw std::runtime_error(path + ": " + kind + ", not " + what);
  }
  const auto tooLarge = [&] {
    return std::runtime_error(path + ": more than " + std::to_string(maxBytes) + " bytes, more than " + what + " holds");
  };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) throw tooLarge();
  // Read to the end, but never beyond the bound: the file may grow while it is read.
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("cannot read " + what + " " + path + ": " + std::strerror(errno));
    if (got == 0) return out;
    if (static_cast<size_t>(got) > maxBytes - out.size()) throw tooLarge();
    out.append(buf, static_cast<size_t>(got));
  }
}

}  // namespace frontend
