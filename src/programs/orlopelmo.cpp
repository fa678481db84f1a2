// The semi-empirical back end, PELMO edition.
#include "lib/util/edition.hpp"
#include "semiempirical/frame/backend_main.hpp"

int main(int argc, char **argv) {
  gEdition = Edition::Pelmo;
  return BackendMain(argc, argv);
}
