// Reception of a semi-empirical job (orlondo or orlopelmo, by ORLO_FUZZ_EDITION): the fuzzer's
// input is the byte stream the front end sends on the link, and ReceiveJob takes it in as the
// program's main does, up to the start of the calculation; a dynamics job that takes its start
// velocities from the front end then pulls them as the dynamics does first.
#include <vector>

#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gEdition = Edition::ORLO_FUZZ_EDITION;
  InstallTextSeam();
  debug = -1;
  fuzz::RunOverLink(data, size, [] {
    ReceiveJob();
    const int32_t type = ComputeInfo.nCalType;
    if (QuantumInfo.fCalculate != 0 && ComputeInfo.fRestartVelocities != 0 && (type == 2 || type == 7)) {
      const int32_t positions = static_cast<int32_t>(task->indexreal.size());
      std::vector<double> v(3 * static_cast<size_t>(positions));
      RecvVelocity(0, positions, v.data());
    }
  });
  ResetReceptionState();
  fuzz::ResetCommon();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  return fuzz::MutateLinkStream(data, size, maxSize, seed);
}
