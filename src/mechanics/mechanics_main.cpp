#include "mechanics/mechanics_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/memory.hpp"
#include "mechanics/mech_dynamics.hpp"
#include "mechanics/mech_optimisers.hpp"
#include "mechanics/mech_vibrations.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_results.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parameter_assignment.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/snapshot_file.hpp"
#include "mechanics/system_log.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

// Logs every atom without a type of the force field (0, or beyond the tables); an atom of type 0
// then takes the wildcard rows and row 0 of the van der Waals table. An atom whose type would
// index the type tables outside their rows (below 0, or maxtypes and above) is refused before
// any table is indexed by it.
void CheckAtomTypes() {
  const MolInfo &m = e_molinfo;
  for (int32_t i = 0; i < m.natoms; ++i) {
    const int32_t t = m.type[static_cast<size_t>(i)];
    if ((t < 1 || t > maxtypes) && fLogging != 0 && MechanicsInfo.PrintLevel > 5) Log(kEmdInvalidAtomType, i + 1);
  }
  for (int32_t i = 0; i < m.natoms; ++i) {
    const int32_t t = m.type[static_cast<size_t>(i)];
    if (t < 0 || t >= maxtypes) _Error(kEmdMechAtomType, i + 1, t, maxtypes - 1);
  }
}

// The common ending of a single point and an optimisation: the energies into the results
// record, then the export file (batch) or the answers, the coordinates when asked for and the
// gradient (interactive).
void ReportEnergyAndGradient(bool sendCoords) {
  ComResults.rPotentialEnergy = e_results.rTotal;
  ComResults.rTotalEnergy = e_results.rTotal;
  ComResults.rKineticEnergy = 0;
  ComResults.fFinished = 1;
  FillAnswers();
  if (ComputeMode != 0) {
    DoExportWith(ExportFileSz);
    return;
  }
  SendAnswers();
  if (sendCoords) SendCoords();
  SendGradients();
}

}  // namespace

void Suicide() { fGotQuit = 1; }

void Setup() {
  ComResults = ComResultsRecord{};
  e_results = TermEnergies{};
  e_restraintEnergy.fill(0.0);
  dt = 0;
  ListInteractions();
  oktelldefault = 0;
  komega();
  kbond();
  kvdw();
  ktheta();
  AllocateOr(gradient, 3 * static_cast<size_t>(e_molinfo.natoms), kEmdMechTooLarge);
}

void Cleanup() {
  e_molinfo = MolInfo{};
  gradient = {};
  atom = {};
  for (size_t k = 0; k < preRestraint.size(); ++k) {
    preRestraint[k] = {};
    rgcNumRestraints[k] = 0;
  }
  maxangles = 0;
  ResetRingsLists();
  ResetParameterAssignment();
}

void OrloVarmex() {
  CheckAtomTypes();
  Setup();
  Status(kEmdStartBanner, Arch, Version);
  const uint32_t calType = static_cast<uint32_t>(ComputeInfo.nCalType);
  switch (calType) {
    case 0:
      SingleEnergy();
      ReportEnergyAndGradient(false);
      return;
    case 1: {
      // An optimiser code outside 0 to 3 runs nothing and reports zero energies.
      const double limit = ComputeInfo.rRmsGradientLimit;
      const int32_t cycles = ComputeInfo.nMaxCycles;
      switch (static_cast<uint32_t>(ComputeInfo.nOptimizer)) {
        case 0: EDVal(); SteepestDescent(limit, cycles); break;
        case 1: EDVal(); FletcherReeves(limit, cycles); break;
        case 2: EDVal(); PolakRibiere(limit, cycles); break;
        case 3: EDVal(); BlockDiagonalNR(); break;
        default: break;
      }
      ReportEnergyAndGradient(true);
      return;
    }
    case 2:
      if (static_cast<uint32_t>(ComputeInfo.nMDKind) > 2) {
        Warning(kEmdNoSuchDynamics, ComputeInfo.nMDKind);
        return;
      }
      Verlet();
      if (ComputeMode != 0) EndSnapShots();
      return;
    case 3:
      if (static_cast<uint32_t>(ComputeInfo.nTermFlags) <= 2) StatusPrint("FE not allowed");
      return;
    case 4:
      VibrationAnalysis();
      // The energy and gradient of the molecule itself: the analysis leaves the terms of its
      // last displaced geometry, or none when it reused an earlier force matrix.
      EDVal();
      ComResults.rPotentialEnergy = e_results.rTotal;
      ComResults.rTotalEnergy = e_results.rTotal;
      FillAnswers();
      if (ComputeMode != 0) {
        DoExportWith(ExportFileSz);
        return;
      }
      if (ComputeInfo.fRecalculate != 0) SendAnswers();
      SendIRSpectrum();
      return;
    case 7:
      Langevin();
      if (ComputeMode != 0) EndSnapShots();
      return;
    case 8:
      MonteCarlo();
      if (ComputeMode != 0) EndSnapShots();
      return;
    default:
      break;
  }
  Warning(kEmdNothingToRun, ComputeInfo.nCalType);
}

}  // namespace mech

int MechanicsMain(int argc, char **argv) {
  using namespace mech;
  gEdition = Edition::Mechanics;
  if (argc == 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("Varmex for %s version %s\n", Arch, Version);
    return 0;
  }
  OpenSystemLog();
  if (argc != 4) return -1;  // this back end prints no usage line
  KeepFreedMemoryForReuse();
  InstallTextSeam();
  // nCommPort and nErrPort are read and not used; nNodes is the node count.
  OpenNode(std::atoi(argv[3]), BackendVersion);
  EndWithFrontEnd();  // no computing on for a front end that has gone

  // No error frame: a fatal error shows its text and ends the process (status 3).
  mech::ReceiveJob();
  mech::OrloVarmex();
  Cleanup();
  if (ComputeMode == 1) {
    if (fSkipBatchTermination) {
      fSkipBatchTermination = 0;
    } else {
      EndOutput();
      Suicide();
    }
  }
  CloseNode();
  return 0;
}
