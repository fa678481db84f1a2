// Reception of an extended-Hueckel job (orloeht): the fuzzer's input is the byte stream the
// front end sends on the link, taken in as the program's main does, then the calculation's set-up
// (checks of the atoms and parameters, the charge and the electron counts) as its first step does.
#include "eht/eht_calc.hpp"
#include "eht/eht_receivers.hpp"
#include "eht/eht_state.hpp"
#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gEdition = Edition::Eht;
  InstallTextSeam();
  debug = -1;
  fuzz::RunOverLink(data, size, [] {
    eht::ReceiveJob();
    if (QuantumInfo.fCalculate != 0) eht::molein();
  });
  eht::ResetEhtState();
  ResetReceptionState();
  fuzz::ResetCommon();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  return fuzz::MutateLinkStream(data, size, maxSize, seed);
}
