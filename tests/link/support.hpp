// Helpers for whole-job tests: a fresh working directory, the programs' paths, file reading.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/peer.hpp"

namespace testing_support {

inline std::string Program(const std::string &name) { return std::string(ORLO_BIN_DIR) + "/" + name; }

// A new empty directory under /tmp, removed by nobody (the tests leave it for inspection).
inline std::string FreshDir(const std::string &tag) {
  std::string templ = "/tmp/orlo-" + tag + "-XXXXXX";
  char *p = mkdtemp(templ.data());
  return p ? std::string(p) : std::string("/tmp");
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool FileExists(const std::string &path) { return std::ifstream(path).good(); }

// Runs a program over the peer in a fresh working directory.
inline frontend::RunResult RunIn(const std::string &dir, const std::string &program, const frontend::Script &script,
                                 std::vector<std::string> args = {"0", "0", "1"}, double timeout = 60) {
  frontend::RunOptions o;
  o.program = Program(program);
  o.args = std::move(args);
  o.workdir = dir;
  o.timeoutSeconds = timeout;
  return frontend::Run(o, script);
}

inline size_t CountOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

}  // namespace testing_support
