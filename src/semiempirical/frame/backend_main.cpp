#include "semiempirical/frame/backend_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/memory.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr const char *Arch = "LINUX/i386";
constexpr const char *Version = "8.0";

}  // namespace

int BackendMain(int argc, char **argv) {
  debug = -1;
  if (argc == 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("%s for %s version %s\n", IsNdoEdition() ? "NDO" : "PELMO", Arch, Version);
    return 0;
  }
  if (argc != 4) {
    std::printf("Usage: %s nCommPort nErrPort nNodes\n", argv[0]);
    return -1;
  }
  KeepFreedMemoryForReuse();
  InstallTextSeam();
  // nCommPort and nErrPort are read and not used; nNodes is the node count.
  OpenNode(std::atoi(argv[3]), BackendVersion);
  EndWithFrontEnd();  // no computing on for a front end that has gone

  // Reception has no error frame: a fatal error shows its text and ends the process with
  // status 3. Inside the driver the driver's own frame takes it and main goes on.
  ReceiveJob();
  if (QuantumInfo.fCalculate != 0) OrloNDO();
  if (QuantumInfo.fSendEigenvectors != 0 && ComputeMode == 0) SendEigenvector();
  CloseNode();
  return 0;
}
