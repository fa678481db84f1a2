#include "semiempirical/scf/scf_driver.hpp"

#include <cmath>
#include <vector>

#include "lib/util/numeric.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/overlap.hpp"
#include "semiempirical/scf/convergence_aids.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/scf/half_electron.hpp"
#include "semiempirical/scf/level_shift.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_core_hamiltonian.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/node_work.hpp"
#include "semiempirical/scf/pulay.hpp"
#include "semiempirical/scf/results.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_report.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr EMD kEmdScfNotConverged = 0x5100;

// The task's atoms as the overlap code reads them (rebuilt at the start of every run).
std::vector<OverlapAtom> overlapAtoms;

void FormOverlap(double *S, int T, int L) { FormMyOverlapIntegral(TaskOverlapSystem(overlapAtoms, T), S, L); }

double *Ptr(std::vector<double> &v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

// The task's atoms as the overlap code reads them, filled into atoms (which must outlive the
// result), and the job's overlap system over them.
OverlapSystem TaskOverlapSystem(std::vector<OverlapAtom> &atoms, int T) {
  const int count = SelectedAtoms;
  atoms.assign(static_cast<size_t>(count), OverlapAtom{});
  for (int k = 0; k < count; ++k) {
    const int number = task->indexreal[k];
    const AtomRecord &a = atom[number - 1];
    OverlapAtom &o = atoms[k];
    if (!ValidSlot(a.atnum)) continue;
    o.par = &TaskAtomParam(k);
    o.n = com_natorb[NUM_ELEMENT_SLOTS + a.atnum - 1];
    o.first = molorb->icolb[k] - 1;
    o.xyz = &datom[3 * static_cast<size_t>(number - 1)];
  }
  OverlapSystem sys;
  sys.atoms = atoms.data();
  sys.count = count;
  sys.nodeBegin = task->iatbegin - 1;
  sys.nodeEnd = task->iatend;
  sys.firstColumn = task->icolbegin - 1;
  sys.total = T;
  sys.method = extra->method;
  sys.sigmaWeight = QuantumInfo.rSigmaOverlapWeight;
  sys.piWeight = QuantumInfo.rPiOverlapWeight;
  return sys;
}

void ResetScfDriverState() {
  overlapAtoms = {};
  nodeAtomParams = {};
  ResetNddoFockState();
  ReleaseScfScratch();
}

void FormLocalEnergy(const double *H, const double *F, const double *P, double *energy, int) {
  const size_t N = static_cast<size_t>(TotalOrbitals) * LocalOrbitals;
  double sum = 0.0;
  for (size_t k = 0; k < N; ++k) {
    sum += P[k] * (H[k] + F[k]);
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Local Electronic Energy 3 = %lf", sum);
      DebugPrint(debugbuff);
    }
  }
  *energy = 0.5 * sum;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Local Electronic Energy = %lf", *energy);
    DebugPrint(debugbuff);
  }
}

void FormTotalNuclearEnergy(const double *src, double *dst) {
  *dst = *src;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Total Nuclear-Nuclear Interaction Energy = %lf", *dst);
    DebugPrint(debugbuff);
  }
}

void EndScfRun(bool fEnergyConverged, double diff, bool closedShell, double E, double Ecore, int T) {
  const QuantumInfoRecord &q = QuantumInfo;
  const bool fLog = q.PrintLevel <= 9, uhf = q.nHFMethod == 1;
  double *const S = Ptr(s), *const G = Ptr(g);
  double *const FA = Ptr(fa), *const FB = Ptr(fb), *const CA = Ptr(ca), *const CB = Ptr(cb);
  double *const PA = Ptr(pa), *const PB = Ptr(pb), *const PT = Ptr(ptot);
  fScfConverged = fEnergyConverged;
  if (!fEnergyConverged && (FinalOutput || ComputeInfo.nCalType == 0)) {
    Warning(kEmdScfNotConverged, q.nIterations, diff);
    Log(kEmdScfNotConverged, q.nIterations, diff);
  }

  if (q.nCIMethod == 1)
    SinglyExcitedCI(eigena.data(), seigena.data(), CA, G, indexg.data(), E, Ecore, &HalfElectronEnergy,
                    &CIGroundEnergy, T);
  else if (q.nCIMethod == 2)
    MicrostateCI(eigena.data(), seigena.data(), CA, G, indexg.data(), E, Ecore, &HalfElectronEnergy, &CIGroundEnergy,
                 T);
  else if (!closedShell)
    HalfElectronEnergyCorrect(eigena.data(), seigena.data(), CA, G, indexg.data(), &HalfElectronEnergy, T);
  else
    HalfElectronEnergy = CIGroundEnergy = 0;

  if (FinalOutput) SymmetrizeMolOrbsVibs(1, CA, 1, nullptr, 0, 1, 0);
  if (fLog) {
    if (uhf) {
      LogMessage(S, FA, CA, PA, eigena.data(), 3, 1);
      LogMessage(S, FB, CB, PB, eigenb.data(), 4, 1);
    } else {
      LogMessage(S, FA, CA, PT, q.nCIMethod == 2 ? orbocy.data() : eigena.data(), 3, 1);
    }
  }
}

int scfiter() {
  for (int i = 0; i < natoms; ++i) {
    AtomRecord &a = atom[i];
    a.x = datom[3 * static_cast<size_t>(i)];
    a.y = datom[3 * static_cast<size_t>(i) + 1];
    a.z = datom[3 * static_cast<size_t>(i) + 2];
  }
  MassCenter();
  NumScfIter += 1;
  if (ComputeInfo.nCalType == 1) ComResults.nPoints = NumScfIter;
  const QuantumInfoRecord &q = QuantumInfo;
  const bool fLog = q.PrintLevel <= 9;

  const int method = extra->method;
  if (static_cast<unsigned>(method) > 10u) return 0;
  const bool nddo = InMask(ScfNddoMask(), method);
  const bool zindo = !nddo && InMask(kZindoMask, method);
  const bool cindo = !nddo && !zindo && InMask(kCindoMask, method);
  if (!nddo && !zindo && !cindo) return 0;
  if (!nddo && !GammaFamilyAvailable(method)) _Error(kEmdStepUnavailable, "CNDO/INDO/ZINDO Fock matrix");
  const double factor = nddo ? kKcalPerEv : kKcalPerHartree;

  const int T = TotalOrbitals, L = LocalOrbitals;
  const bool uhf = q.nHFMethod == 1;
  const OrbitalMap &orb = *molorb;
  double *const S = s.data();
  double *const G = Ptr(g);
  double *const FA = Ptr(fa), *const FB = Ptr(fb), *const CA = Ptr(ca), *const CB = Ptr(cb);
  double *const PA = Ptr(pa), *const PB = Ptr(pb), *const PT = Ptr(ptot);

  // Set-up of the run.
  FormOverlap(S, T, L);
  double EcoreLocal = 0.0, Ecore = 0.0;
  if (nddo) {
    PrepareNodeAtoms();
    FormMyCoreHamiltonian(S, G, indexg.data(), &EcoreLocal, T, L);
  } else if (cindo) {
    gScfSeams.FormCoulombIntegral(G, T, L);
    gScfSeams.FormCoreHamitonian(S, G, Ptr(hdiag), &EcoreLocal, T, L);
  } else {
    if (method == 8)
      gScfSeams.FormCoulombIntegral(G, T, L);
    else
      gScfSeams.INDOSCoulombIntegral(G, T, L);
    gScfSeams.FormZINDOCoreHamitonian(S, G, Ptr(hdiag), &EcoreLocal, T, L);
  }
  FormTotalNuclearEnergy(&EcoreLocal, &Ecore);
  InitializeDensity(PT, PA, PB, CA, CB, Ptr(paold1), Ptr(paold2), Ptr(pbold1), Ptr(pbold2), T);
  PreparePrintContext();
  if (fLog) LogMessage(S, FA, CA, PA, eigena.data(), 0, 0);

  int h = 0, nShiftCycles = 0;
  double Ea = 0, Eb = 0, E = 0, Eold = 99, Eolder = 99, dPa = 1, dPb = 1, diff = 0;
  int fEnergyConverged = 0, fAccelerate = 0, fNearConverged = 0, fDensityTight = 0, fDensityConverged = 0;
  const double limit = q.rConvergence;
  const double wideLimit = q.rConvergence * (zindo ? 10.0 : 100.0);
  double shifta = 0, shiftb = 0, tshift = 0, maxsht = 0;
  int fShiftOn = 0;
  StartShiftValues(&shifta, &shiftb, &tshift, &maxsht, &fShiftOn);
  int fDensityReady = std::fabs(shifta) < 0.001;
  PulayState pulayA, pulayB;
  const bool pulay = q.fAccelerator == 1;
  const bool closedShell = NumClosedShell == NumOpenShell;
  const auto shiftActive = [&] { return std::fabs(shifta) > 1e-10 && fShiftOn; };

  // The Fock matrix of one spin.
  const auto BuildFock = [&](double *F, double *P, double *Pother, double shift, int nOcc, double *sorted,
                             double *energies) {
    CoreHToFock(S, F, h);
    if (shiftActive()) ShiftVirtualOrbitals(sorted, energies, F, P, shift, nOcc, h);
    if (nddo) {
      FormMyTwoFock(F, PT, P, G, indexg.data());
      FormMyOneFock(F, PT, P, Pother, T);
      AddDOneCentreFock(F, PT, P);
    } else if (cindo) {
      if (h > 1 || NumScfIter > 0)
        gScfSeams.FormFock(F, PT, P, G);
      else
        gScfSeams.GuessFock(Ptr(hdiag), F);
    } else {
      if (h > 1 || NumScfIter > 0)
        gScfSeams.FormZINDOFock(F, PT, P, G, T);
      else
        gScfSeams.GuessZINDOFock(Ptr(hdiag), F, T);
    }
  };
  // Orbitals and density of one spin; the energy of the last density under this Fock matrix.
  const auto Solve = [&](double *F, double *C, double *P, double *energies, double *sorted, double *errStore,
                         double *fockStore, PulayState &ps, double *old1, double *old2, int nOcc, int nDouble,
                         int offset, int kind, double *Espin, double *dP) {
    double w = 0.0;
    FormLocalEnergy(S, F, P, &w, T);
    if (fAccelerate && pulay)
      PulayAccelerator(F, P, errStore, fockStore, ps.e, &ps.slot, &ps.count, &ps.restart, dP, T);
    if (fAccelerate && !fNearConverged && closedShell) {
      SerialPseudo(F, C, sorted, fockov.data(), fockvo.data(), nOcc);
      *Espin = w;
    } else {
      diagonal(F, C, energies, T, 1);
      bcasteig(w, Espin);
    }
    FormDensity(energies, sorted, C, P, T, nOcc, nDouble, offset);
    if (fLog) LogMessage(S, F, C, P, energies, kind, 0);
    if (!fNearConverged && !(fAccelerate && pulay)) SpeedConvergence(P, old1, old2, cindo ? nShiftCycles : h, dP, T);
  };

  for (;;) {
    h += 1;
    if (!nddo && h - 1 > q.nLevelShiftStart) nShiftCycles += 1;
    if (shiftActive())
      ChangeShiftValues(&shifta, &shiftb, &tshift, &maxsht, E, Eolder, h, &fDensityTight, fDensityConverged,
                        fEnergyConverged, &fAccelerate);

    BuildFock(FA, PA, uhf ? PB : PA, shifta, orb.nOccupiedAlpha, seigena.data(), eigena.data());
    if (fLog) LogMessage(S, FA, CA, PA, eigena.data(), 1, 0);
    if (uhf) {
      BuildFock(FB, PB, PA, shiftb, orb.nOccupiedBeta, seigenb.data(), eigenb.data());
      if (fLog) LogMessage(S, FB, CB, PB, eigenb.data(), 2, 0);
      if (!nddo) gScfSeams.PerturbFockAB(FA, FB, h);
    }

    Solve(FA, CA, PA, eigena.data(), seigena.data(), Ptr(fppfa), Ptr(focka), pulayA, Ptr(paold1), Ptr(paold2),
          orb.nOccupiedAlpha, orb.nDoubleAlpha, 0, 3, &Ea, &dPa);
    if (uhf)
      Solve(FB, CB, PB, eigenb.data(), seigenb.data(), Ptr(fppfb), Ptr(fockb), pulayB, Ptr(pbold1), Ptr(pbold2),
            orb.nOccupiedBeta, orb.nDoubleBeta, T, 4, &Eb, &dPb);
    FormTotalDensity(PT, PA, PB, T);

    const double b = uhf ? dPb : 0.0;
    const bool below01 = dPa < 0.1 && b < 0.1;
    fAccelerate = (below01 && fDensityReady) || fAccelerate;
    fDensityConverged = dPa < 0.001 && b < 0.001;
    fDensityTight = below01 && fDensityReady;
    if (dPa < 0.1 * 0.33333 && b < 0.1 * 0.33333) fDensityReady = 1;

    if (uhf) {
      E = Ea + Eb;
    } else {
      E = 2.0 * Ea;
      if (!closedShell && fShiftOn) {
        double open = (NumOpenShell - NumClosedShell) * shifta * 0.25;
        if (!nddo) open /= kEvPerHartree;
        E += open;
      }
    }

    if (nddo) {
      if ((fEnergyConverged || h > q.nIterations + 1) && fNearConverged) break;
    } else if (fEnergyConverged || h > q.nIterations + 1) {
      break;
    }

    diff = std::fabs(E - Eold) * factor;
    if (kComputeNode == 0 && h > 1) StatusMessage(h - 1, diff);
    if (diff < limit && kComputeNode == 0) fEnergyConverged = 1;
    if (diff < wideLimit || h >= q.nIterations - 5) fNearConverged = 1;
    if (cindo && diff > wideLimit && fNearConverged && h < q.nIterations - 5) fNearConverged = 0;
    Eolder = Eold;
    Eold = E;
  }

  EndScfRun(fEnergyConverged, diff, closedShell, E, Ecore, T);
  FormMyGradient(PT, PA, PB, T);
  FormResults(PT, PA, PB, E, Ecore, T);
  return 0;
}
