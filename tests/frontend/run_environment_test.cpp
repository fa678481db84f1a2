// The environment orlorun gives a back end: huge pages for its heap, added to the C library's
// tunables of the user's own unless those choose for themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/peer.hpp"
#include "frontend/run_environment.hpp"

TEST(RunEnvironment, HugePagesUnlessTheUserChoseOtherwise) {
  const char *saved = std::getenv("GLIBC_TUNABLES");
  const std::string keep = saved ? saved : "";
  const frontend::JobRequest request;
  // What the user has (none: unset), and the entry the back end gets beyond the user's ("": none).
  const struct {
    const char *own, *given;
  } cases[] = {{nullptr, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
               {"", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
               {"glibc.malloc.check=0", "GLIBC_TUNABLES=glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
               {"glibc.malloc.hugetlb=0", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.own ? c.own : "unset");
    if (c.own)
      setenv("GLIBC_TUNABLES", c.own, 1);
    else
      unsetenv("GLIBC_TUNABLES");
    frontend::RunOptions o;
    frontend::PrepareRun(request, o);
    std::vector<std::string> given;
    for (const std::string &e : o.env)
      if (e.rfind("GLIBC_TUNABLES=", 0) == 0) given.push_back(e);
    EXPECT_EQ(given, *c.given ? std::vector<std::string>{c.given} : std::vector<std::string>{});
  }

  if (saved)
    setenv("GLIBC_TUNABLES", keep.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}
