#include "semiempirical/frame/backend_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"

int BackendMain(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("%s for %s version %s\n", IsNdoEdition() ? "NDO" : "PELMO", "LINUX/i386", "8.0");
    return 0;
  }
  if (argc != 4) {
    std::printf("Usage: %s nCommPort nErrPort nNodes\n", argv[0]);
    return -1;
  }
  OpenNode(std::atoi(argv[3]), BackendVersion);
  CloseNode();
  return 0;
}
