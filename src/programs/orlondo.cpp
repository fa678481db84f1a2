// The semi-empirical back end, NDO edition.
#include "lib/util/edition.hpp"
#include "semiempirical/frame/backend_main.hpp"
#include "semiempirical/ndo/install_computation.hpp"

int main(int argc, char **argv) {
  gEdition = Edition::Ndo;
  InstallComputation();
  return BackendMain(argc, argv);
}
