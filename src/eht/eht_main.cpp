#include "eht/eht_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eht/eht_calc.hpp"
#include "eht/eht_plot.hpp"
#include "eht/eht_receivers.hpp"
#include "eht/eht_state.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/memory.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

int EhtMain(int argc, char **argv) {
  gEdition = Edition::Eht;
  debug = -1;
  if (argc == 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("EHT for %s version %s\n", eht::kEhtArch, eht::kEhtVersion);
    return 0;
  }
  if (argc != 4) {
    std::printf("Usage: %s nCommPort nErrPort nNodes\n", argv[0]);
    return -1;
  }
  KeepFreedMemoryForReuse();
  InstallTextSeam();
  OpenNode(std::atoi(argv[3]), BackendVersion);
  EndWithFrontEnd();  // no computing on for a front end that has gone
  eht::ReceiveJob();
  if (QuantumInfo.fCalculate != 0) {
    // One extended-Hueckel calculation: restricted, no CI, Si to Cl with d orbitals on request.
    eht::OrloEHT();
    if (ComputeMode != 0) {
      DoExportWith(eht::EhtExportFileSz);
    } else {
      DebugDump("RingNode: 0");
      SendAnswers();
      SendCharges();
      SendOrbitalInfo();
    }
  }
  if (QuantumInfo.fSendEigenvectors != 0 && ComputeMode == 0) SendEigenvector();
  // The plot planes of an interactive job come last, after every other result.
  if (QuantumInfo.fGraph != 0 && ComputeMode == 0) eht::SendEhtGraph();
  EndOutput();
  CloseNode();
  return 0;
}
