// Reception of a semi-empirical job (orlondo or orlopelmo, by ORLO_FUZZ_EDITION): the fuzzer's
// input is the byte stream the front end sends on the link, and ReceiveJob takes it in as the
// program's main does, up to the start of the calculation.
#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gEdition = Edition::ORLO_FUZZ_EDITION;
  InstallTextSeam();
  debug = -1;
  fuzz::RunOverLink(data, size, [] { ReceiveJob(); });
  ResetReceptionState();
  fuzz::ResetCommon();
  return 0;
}
