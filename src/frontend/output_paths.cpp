/*
 * Tells whether output paths collide and writes a file so that a failure leaves the old contents
 * in place. CheckDistinctOutputs compares the paths pairwise through SameFile and throws on a
 * clash, writing nothing itself. WriteWholeFile follows a symbolic link to its file, writes a
 * temporary file beside that, and renames it over the target. Devices and pipes are written
 * directly instead.
 */
#include "frontend/output_paths.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frontend {

namespace fs = std::filesystem;

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa {}, sb {};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  // Device and inode together identify a file, so hard links and symbolic links to it count as the
  // same.
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  std::error_code ea, eb;
  // Neither path exists yet, so names are compared once links in their existing leading part are
  // resolved: "./a.xyz" equals "a.xyz".
  const fs::path ra = fs::weakly_canonical(fs::absolute(a), ea), rb = fs::weakly_canonical(fs::absolute(b), eb);
  if (ea || eb) return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
  return ra == rb;
}

void CheckDistinctOutputs(const std::vector<std::pair<std::string, std::string>> &outputs) {
  for (const auto &[option, path] : outputs) {
    if (path.empty()) continue;
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    // A link to nothing would be written through after the run, wherever it points then.
    if (fs::is_symlink(link) && !fs::exists(fs::status(path, ec))) {
      const fs::path target = fs::read_symlink(path, ec);
      throw std::runtime_error(option + " " + path + ": a symbolic link to " + target.string() + ", which does not exist");
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const auto &[oi, pi] = outputs[i];
      const auto &[oj, pj] = outputs[j];
      if (!pi.empty() && !pj.empty() && SameFile(pi, pj))
        throw std::runtime_error(oi + " and " + oj + " name the same file, " + (pi == pj ? pi : pi + " and " + pj));
    }
}

namespace {

// Holds SIGTERM, SIGINT and SIGHUP back while it lives; one that came meanwhile is delivered
// when it ends.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld &) = delete;
  StopSignalsHeld &operator=(const StopSignalsHeld &) = delete;

 private:
  // The mask found at construction; restoring it, rather than unblocking, keeps signals blocked
  // that the caller had already blocked.
  sigset_t old_;
};

// Writes all of text to fd; gives 0 or the error number.
int WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would loop forever, so it is reported as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void WriteWholeFile(const std::string &path, const std::string &text) {
  // A symbolic link stays a link: the file it names is the one replaced.
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat old {};
  mode_t mode = 0;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a pipe (/dev/null, /dev/stdout) is written to; it cannot be replaced.
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : WriteAll(fd, text);
    if (fd >= 0 && close(fd) != 0 && err == 0) err = errno;
    if (err != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    return;
  }
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is cleared and put back at once; 022 gives a
    // new file 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Declared before the temporary file exists, so a stop signal cannot end the run between its
  // creation and the rename or unlink.
  const StopSignalsHeld held;
  // The same directory keeps the rename within one file system, which rename requires.
  std::string temp = (dir / ".orlorun-XXXXXX").string();
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  int err = WriteAll(fd, text);
  // mkostemp creates the file with mode 0600, so the intended mode must be set explicitly.
  if (err == 0 && fchmod(fd, mode) != 0) err = errno;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
  }
}

}  // namespace frontend
