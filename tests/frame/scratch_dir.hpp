// A fresh working directory for one test: created and entered on Enter, left and removed on
// Leave, so files the sinks write never meet another test's.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDir {
 public:
  void Enter(const std::string &tag) {
    old_ = std::filesystem::current_path();
    std::string templ = "/tmp/orlo-" + tag + "-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
  }
  void Leave() {
    if (dir_.empty()) return;
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
  const std::string &path() const { return dir_; }

 private:
  std::filesystem::path old_;
  std::string dir_;
};
