// The semi-empirical back end, NDO edition.
#include "lib/util/edition.hpp"
#include "semiempirical/frame/backend_main.hpp"

int main(int argc, char **argv) {
  gEdition = Edition::Ndo;
  return BackendMain(argc, argv);
}
