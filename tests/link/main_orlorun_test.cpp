// orlorun as a person runs it: jobs that the semi-empirical programs carry through today, and
// requests it must turn down with one line and a non-zero status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "link/support.hpp"

using namespace testing_support;

namespace {

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr
};

Outcome Orlorun(const std::string &args) {
  const std::string cmd = Program("orlorun") + " --params " + ORLO_SOURCE_DIR + "/data/parameters " + args + " 2>&1";
  Outcome o;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  const int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

std::string Water() {
  const std::string path = FreshDir("orlorun") + "/water.xyz";
  std::ofstream(path) << "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
  return path;
}

}  // namespace

TEST(MainOrlorun, RunsJobsUpToWhereTheProgramsGo) {
  const std::string water = Water();
  for (const char *method : {"AM1", "MINDO3", "INDO", "MNDOD", "PELMO1", "PELMO3"})
    for (const char *task : {"none", "free-energy"}) {
      SCOPED_TRACE(std::string(method) + " " + task);
      Outcome o = Orlorun(std::string("--method ") + method + " --task " + task + " " + water);
      EXPECT_EQ(o.status, 0) << o.out;
    }
}

TEST(MainOrlorun, TurnsDownWhatItCannotRun) {
  const std::string water = Water();
  for (const char *args : {"--method ZINDO1 --task none", "--method AM1 --task sideways", "--method XYZ --task none"}) {
    SCOPED_TRACE(args);
    Outcome o = Orlorun(std::string(args) + " " + water);
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(CountOf(o.out, "orlorun: "), 1u) << o.out;
  }
}
