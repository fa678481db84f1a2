#include "frontend/run_environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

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

std::string MakeTempDir(const std::string &tag) {
  // TMPDIR, or /tmp when it is unset or empty; one that is no directory is named.
  const char *given = std::getenv("TMPDIR");
  const std::string root = given && *given ? given : "/tmp";
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    throw std::runtime_error(std::string(given && *given ? "TMPDIR " : "") + root +
                             " is no directory: the back end's working directory is made there");
  std::string templ = (fs::path(root) / ("orlorun-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot create a working directory under " + root + ": " + std::strerror(errno));
  return templ;
}

void RemoveTree(const std::string &dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace frontend
