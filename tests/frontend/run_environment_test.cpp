// The environment orlorun gives a back end: huge pages for its heap unless the user has set the
// C library's tunables, which then reach it unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "frontend/job.hpp"
#include "frontend/peer.hpp"
#include "frontend/run_environment.hpp"

TEST(RunEnvironment, HugePagesUnlessTheUserSetTheTunables) {
  const char *saved = std::getenv("GLIBC_TUNABLES");
  const std::string keep = saved ? saved : "";
  const frontend::JobRequest request;
  const auto tunables = [](const frontend::RunOptions &o) {
    return std::count_if(o.env.begin(), o.env.end(), [](const std::string &e) { return e.rfind("GLIBC_TUNABLES=", 0) == 0; });
  };

  unsetenv("GLIBC_TUNABLES");
  frontend::RunOptions ours;
  frontend::PrepareRun(request, ours);
  EXPECT_EQ(tunables(ours), 1);
  EXPECT_NE(std::find(ours.env.begin(), ours.env.end(), "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"), ours.env.end());

  setenv("GLIBC_TUNABLES", "glibc.malloc.check=0", 1);
  frontend::RunOptions users;
  frontend::PrepareRun(request, users);
  EXPECT_EQ(tunables(users), 0);

  if (saved)
    setenv("GLIBC_TUNABLES", keep.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}
