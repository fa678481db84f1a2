#include "mechanics/mechanics_main.hpp"

#include <cstdlib>

#include "lib/commun/serial/link.hpp"

int MechanicsMain(int argc, char **argv) {
  if (argc != 4) return -1;  // this back end prints no usage line
  OpenNode(std::atoi(argv[3]), BackendVersion);
  CloseNode();
  return 0;
}
