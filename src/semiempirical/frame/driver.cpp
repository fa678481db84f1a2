// The task driver and the eigenvector sender as they stand before the set-up and the SCF are
// part of the program: the driver keeps the job's error frame and runs no computation (what a
// job of calculation type 3 does in any case), and there are no eigenvectors to send.
#include "semiempirical/frame/driver.hpp"

#include "lib/util/error.hpp"

void OrloNDO() {
  RunInErrorFrame("orlondo", __LINE__, [] {});
}

void SendEigenvector() {}
