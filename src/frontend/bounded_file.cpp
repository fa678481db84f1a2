#include "frontend/bounded_file.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace frontend {

bool PathExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

namespace {

// The regular file at path, opened for reading without waiting (a FIFO would block); -1 for
// anything else. size is its size.
int OpenRegular(const std::string &path, off_t &size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  size = st.st_size;
  return fd;
}

// Up to n bytes at offset; fewer at the end of the file or on an error.
size_t ReadAt(int fd, char *buf, size_t n, off_t offset) {
  size_t got = 0;
  while (got < n) {
    const ssize_t k = pread(fd, buf + got, n - got, offset + static_cast<off_t>(got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  return got;
}

}  // namespace

std::string ReadFileTail(const std::string &path, size_t maxBytes) {
  off_t size = 0;
  const int fd = OpenRegular(path, size);
  if (fd < 0) return "";
  const size_t n = static_cast<size_t>(size) < maxBytes ? static_cast<size_t>(size) : maxBytes;
  std::string out(n, '\0');
  out.resize(ReadAt(fd, out.data(), n, size - static_cast<off_t>(n)));
  close(fd);
  return out;
}

std::string FirstLineHolding(const std::string &path, const std::string &phrase, size_t scanBytes) {
  off_t size = 0;
  const int fd = OpenRegular(path, size);
  if (fd < 0) return "";
  const off_t half = static_cast<off_t>(scanBytes / 2);
  // The parts searched: the whole file, or its head and its tail.
  std::pair<off_t, off_t> parts[2] = {{0, size}, {size, size}};
  if (size > static_cast<off_t>(scanBytes)) parts[0] = {0, half}, parts[1] = {size - half, size};
  std::string found;
  char buf[65536];
  for (const auto &[from, to] : parts) {
    std::string line;
    // A tail that starts within a line skips that line's cut start.
    bool skipping = false;
    if (from > 0) {
      char before = '\n';
      skipping = ReadAt(fd, &before, 1, from - 1) == 1 && before != '\n';
    }
    const auto done = [&] {
      if (!skipping && line.find(phrase) != std::string::npos) found = line;
      skipping = false;
      line.clear();
      return !found.empty();
    };
    for (off_t at = from; at < to && found.empty();) {
      const size_t want = static_cast<size_t>(std::min<off_t>(to - at, static_cast<off_t>(sizeof buf)));
      const size_t got = ReadAt(fd, buf, want, at);
      if (got == 0) break;
      at += static_cast<off_t>(got);
      for (size_t k = 0; k < got; ++k) {
        if (buf[k] == '\n') {
          if (done()) break;
        } else if (line.size() < kMaxScannedLineBytes) {
          line.push_back(buf[k]);
        }
      }
    }
    if (found.empty()) done();
    if (!found.empty()) break;
  }
  close(fd);
  while (!found.empty() && (found.back() == '\r' || found.back() == ' ')) found.pop_back();
  return found;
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
