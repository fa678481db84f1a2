#include "frontend/run_environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/params_files.hpp"

namespace frontend {

namespace fs = std::filesystem;

// Absolute: the back end that is handed a path runs in a working directory of its own.
std::string DataDir() { return DefaultDataDir(); }

void PrepareRun(const JobRequest &request, RunOptions &options) {
  // The back end's heap in transparent huge pages: a page of 2 MiB is faulted in and cleared at
  // once rather than as 512 pages, a sixth of taxol's AM1 single point on a virtual machine. A
  // GLIBC_TUNABLES of the user's own keeps its settings and gains this one unless it sets it.
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  const std::string own = tunables ? tunables : "";
  if (own.empty())
    options.env.push_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
  else if (own.find("glibc.malloc.hugetlb") == std::string::npos)
    options.env.push_back("GLIBC_TUNABLES=" + own + ":glibc.malloc.hugetlb=1");
  if (!request.method || std::string(request.method->program) != "orlopelmo") return;
  const fs::path pelmo = fs::path(DataDir()) / "pelmo";
  if (const char *given = std::getenv("ORLO_RUNFILE_DIR"); given && *given) {
    options.env.push_back("ORLO_RUNFILE_DIR=" + fs::absolute(given).string());
  } else {
    const fs::path runfiles = pelmo / "runfiles";
    if (!fs::exists(runfiles / "amber3.par"))
      throw std::runtime_error("the PELMO atom-type file " + (runfiles / "amber3.par").string() + " is missing");
    options.env.push_back("ORLO_RUNFILE_DIR=" + runfiles.string());
  }
  if (request.method->code == 3) {
    // PELMO/3 reads its parameter file from the working directory.
    const fs::path abp = pelmo / "pelmo3" / "default.abp";
    std::error_code ec;
    fs::copy_file(abp, fs::path(options.workdir) / "default.abp", fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("cannot copy " + abp.string() + " into " + options.workdir + ": " + ec.message());
  }
}

namespace {

// The working directory this orlorun holds, with a shared lock on it that lasts as long as the
// process (close-on-exec: no back end holds it). Once the lock is taken, a mark inside says so.
// A directory so marked on which an exclusive lock can be had belongs to an orlorun that has died
// without removing it (killed outright): the next orlorun removes it. A lock rather than the
// owner's process number: numbers are reused, and differ between the containers of one machine.
constexpr const char *kHeldMark = "orlorun.held";
int gHeldFd = -1;
std::string gHeldDir;

void Hold(const std::string &dir) {
  if (gHeldFd >= 0) close(gHeldFd);
  gHeldDir = dir;
  gHeldFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gHeldFd < 0) return;
  // Where locks cannot be had, no mark: the directory then counts as held for ever.
  if (flock(gHeldFd, LOCK_SH | LOCK_NB) != 0) return;
  const int mark = open((fs::path(dir) / kHeldMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (mark >= 0) close(mark);
}

// Removes the working directories under root that dead orlorun processes of this user left.
void RemoveDeadRunsDirs(const std::string &root) {
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("orlorun-", 0) != 0) continue;
    const std::string dir = it->path().string();
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    if (lstat((it->path() / kHeldMark).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code gone;
      fs::remove_all(dir, gone);
    }
    close(fd);
  }
}

}  // namespace

std::string MakeTempDir(const std::string &tag) {
  // TMPDIR, or /tmp when it is unset or empty; one that is no directory is named.
  const char *given = std::getenv("TMPDIR");
  const std::string root = given && *given ? given : "/tmp";
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    throw std::runtime_error(std::string(given && *given ? "TMPDIR " : "") + root +
                             " is no directory: the back end's working directory is made there");
  RemoveDeadRunsDirs(root);
  std::string templ = (fs::path(root) / ("orlorun-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot create a working directory under " + root + ": " + std::strerror(errno));
  Hold(templ);
  return templ;
}

void RemoveTree(const std::string &dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (dir == gHeldDir && gHeldFd >= 0) {
    close(gHeldFd);
    gHeldFd = -1;
    gHeldDir.clear();
  }
}

}  // namespace frontend
