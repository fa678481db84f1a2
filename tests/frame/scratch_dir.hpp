// Scratch directories for tests. Every one lies in a directory of this test process under TMPDIR
// (/tmp when TMPDIR is unset or empty), which is removed with all it holds when the process ends,
// after a failed test as after a passed one (CTest runs each test in a process of its own).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support {

class ScratchRoot {
 public:
  static ScratchRoot &Get() {
    static ScratchRoot root;
    return root;
  }
  // A new empty directory "<tag>-XXXXXX" under the process's directory.
  std::string Make(const std::string &tag) const { return MakeDirectory(path_ + "/" + tag + "-XXXXXX"); }
  const std::string &path() const { return path_; }
  ScratchRoot(const ScratchRoot &) = delete;
  ScratchRoot &operator=(const ScratchRoot &) = delete;
  ~ScratchRoot() {
    // A child that leaves through exit() (a death test) runs this too: only the maker removes it.
    if (getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  ScratchRoot() : owner_(getpid()) {
    const char *tmp = std::getenv("TMPDIR");
    path_ = MakeDirectory(std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/orlo-test-XXXXXX");
  }
  // mkdtemp on templ. When it fails the test fails on the spot, saying where and why, and the
  // exception stops the caller before it writes anywhere else.
  static std::string MakeDirectory(std::string templ) {
    if (mkdtemp(templ.data()) != nullptr) return templ;
    const int error = errno;
    const std::string why = "cannot create the scratch directory " + templ + ": " + std::strerror(error);
    ADD_FAILURE() << why;
    throw std::runtime_error(why);
  }
  pid_t owner_;
  std::string path_;
};

// A new empty directory for one test, removed with the process's scratch directory.
inline std::string ScratchPath(const std::string &tag) { return ScratchRoot::Get().Make(tag); }

// The path of a file named name in the process's scratch directory.
inline std::string ScratchFilePath(const std::string &name) { return ScratchRoot::Get().path() + "/" + name; }

// An anonymous file open for reading and writing, as std::tmpfile() but under TMPDIR.
inline std::FILE *ScratchFile() {
  std::string templ = ScratchRoot::Get().path() + "/file-XXXXXX";
  const int fd = mkstemp(templ.data());
  if (fd < 0) return nullptr;
  unlink(templ.c_str());
  return fdopen(fd, "w+");
}

}  // namespace testing_support

// A fresh working directory for one test: created and entered on Enter, left and removed on
// Leave (or when the fixture goes), so files the sinks write never meet another test's.
class ScratchDir {
 public:
  ScratchDir() = default;
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  ~ScratchDir() { Leave(); }
  void Enter(const std::string &tag) {
    old_ = std::filesystem::current_path();
    dir_ = testing_support::ScratchPath(tag);
    std::filesystem::current_path(dir_);
  }
  void Leave() {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
  const std::string &path() const { return dir_; }

 private:
  std::filesystem::path old_;
  std::string dir_;
};
