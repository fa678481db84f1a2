// The semi-empirical back end, PELMO edition.
#include "lib/util/edition.hpp"
#include "semiempirical/frame/backend_main.hpp"
#include "semiempirical/ndo/install_computation.hpp"

int main(int argc, char **argv) {
  gEdition = Edition::Pelmo;
  InstallComputation();
  return BackendMain(argc, argv);
}
