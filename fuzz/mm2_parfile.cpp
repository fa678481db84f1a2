// The MM2 parameter-file reader on its own: the fuzzer's input is the whole file as the front end
// sends it (the bytes ParseParFile is handed).
#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "mechanics/parfile.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {
const uint8_t *gData = nullptr;
size_t gSize = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gEdition = Edition::Mechanics;
  InstallTextSeam();
  gData = data;
  gSize = size;
  fuzz::RunGuarded([] { ParseParFile(gData, gSize); });
  ResetParameters();
  fuzz::ResetCommon();
  return 0;
}
