#include "eht/eht_main.hpp"

#include <cstdio>
#include <cstdlib>

#include "lib/commun/serial/link.hpp"

int EhtMain(int argc, char **argv) {
  if (argc != 4) {
    std::printf("Usage: %s nCommPort nErrPort nNodes\n", argv[0]);
    return -1;
  }
  OpenNode(std::atoi(argv[3]), BackendVersion);
  CloseNode();
  return 0;
}
