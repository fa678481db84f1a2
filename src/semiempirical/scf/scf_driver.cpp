#include "semiempirical/scf/scf_driver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "lib/util/numeric.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/gradient_balance.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/overlap.hpp"
#include "semiempirical/scf/convergence_aids.hpp"
#include "semiempirical/scf/ci_gradient_seam.hpp"
#include "semiempirical/scf/ci_state_seam.hpp"
#include "semiempirical/scf/correction_gradient.hpp"
#include "semiempirical/scf/symmetry_images.hpp"
#include "semiempirical/scf/unrestricted_search.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/scf/half_electron.hpp"
#include "semiempirical/scf/level_shift.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_core_hamiltonian.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/open_shell_search.hpp"
#include "semiempirical/scf/orbital_descent.hpp"
#include "semiempirical/scf/orientation_search.hpp"
#include "semiempirical/scf/node_work.hpp"
#include "semiempirical/scf/pulay.hpp"
#include "semiempirical/scf/results.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/scf/scf_report.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// The densities of the state chosen at a symmetric geometry, and that geometry (working
// coordinates of every atom), for the geometries near it.
struct PointState {
  std::vector<double> geometry, pt, pa, pb;
};
std::vector<PointState> pointStates;
std::optional<PointState> plainPointState;

constexpr EMD kEmdScfNotConverged = 0x5100;
constexpr EMD kEmdDisplacedScfNotConverged = 0x5104;
constexpr EMD kEmdResponseFailed = 0x5105;
// The settling of a restricted open shell (SettledOpenShell, every family) stops once the largest
// Fock element between its occupation blocks, the orbital gradient of its SCF energy, is below
// this (in the family's unit: hartree for CNDO/INDO/ZINDO, eV for the NDDO family). Above it, a
// Newton step is taken only when it turns some orbital by more than 1e-3 rad, except that a step
// climbing along a negative curvature is always replaced by a turn downhill. Where the steps stop,
// a CNDO/INDO/ZINDO state is probed once for a negative curvature that symmetry hides.
constexpr double kInterBlockTolerance = 1e-8;

// The limit (kcal/mol) to which the cycles that choose a restricted open shell's solution run,
// whatever the job's limit: the default limit of the front end.
constexpr double kChoosingConvergence = 1e-5;
// The limit to which the solution chosen is then converged, whatever the job's limit: at
// kChoosingConvergence a run can pass as converged while its orbitals still turn along a
// direction of little curvature, which leaves its heat a few 0.001 kcal/mol from the solution's
// and the orientation the orientation search turns from undefined (PM3 CF3 near C3v: the turns
// from the orbitals converged to 1e-5 and to 1e-10 kcal/mol reach solutions 2.8 kcal/mol apart).
constexpr double kConfirmingConvergence = 1e-8;
// The cycle limit of the runs that choose an NDDO open shell's solution: the default limit of the
// front end. A run of the search that creeps or swings stops at
// the limit, and where it stops (a candidate confirmed or not, the point a swinging first run is
// settled from) decides the state: the AM1 CCl4 triplet at Td was -37339.339 kcal/mol with 100
// to 180 cycles, -37338.970 with 200 and -37338.991 with 500.
constexpr int32_t kChoosingCycles = 500;
// Orbital energies (method unit) this close are one degenerate level: their spread at a geometry
// symmetric to the rounding of its coordinates is below 1e-11, the splitting 1e-6 A from it 1e-9
// or more. The orientation within such a level is made fixed (see OrientDegenerateVectors), so that
// the state the cycles from a symmetric geometry reach does not hang on the rounding: the
// searches at a symmetric point and at the symmetric geometry nearest a point 1e-6 A from it
// reached states 3 kcal/mol apart (the MNDO/d CCl3 quartet at C3v). NDDO family only: the
// CNDO/INDO/ZINDO family picks the orientation of lowest SCF energy at a symmetric point, where a
// fixed start reached one (the CNDO/2 cyclopentadienyl radical at D5h) whose gradient lay 2.5
// kcal/(mol A) outside the one-sided differences of its neighbours.
constexpr double kDegenerateSpread = 1e-10;
// The orientation given the degenerate levels of the SCF's orbitals (see OrientDegenerateVectors):
// the search at a symmetric geometry runs from each of kOrientationStarts in turn.
int degeneratePattern = 1;
// From one orientation of the degenerate levels at Td the search misses states that others
// reach: the AM1 CCl4 triplet 77.29, 67.19, 67.09 and 67.06 kcal/mol from one, three, five and
// ten starts. With five, the AM1 CF3+ triplet (15 degrees out of the plane) reached the spin
// shared by two fluorines, 1.93 kcal/mol below the state of its other starts, from one start at
// one rounding of the geometry only: the point and its other neighbours missed it.
constexpr int kOrientationStarts = 10;

// The cycles from the solution in hand (chosen.E and its density) to `limit`: with the Pulay
// extrapolation, else, should those not converge, plain cycles (the extrapolation can swing about
// a point that plain cycles leave). Converged: the solution they reach; else `chosen`, put back.
ScfOutcome ConvergedFrom(const ScfOutcome &chosen, double limit) {
  QuantumInfoRecord &q = QuantumInfo;
  const SavedScf kept;
  ScfOutcome run;
  {
    const QuietRun quiet;
    const HeldSetting<double> within(q.rConvergence, limit);
    run = RerunScfCycles(chosen.Ecore, {});
    if (!run.converged && q.fAccelerator) {
      kept.Restore();
      const HeldSetting<int32_t> plain(q.fAccelerator, 0);
      run = RerunScfCycles(chosen.Ecore, {});
    }
  }
  if (run.converged) return run;
  kept.Restore();
  return chosen;
}

// The solution chosen at kChoosingConvergence (converged to *reached), confirmed at
// kConfirmingConvergence: the solution the cycles from it reach is taken, be it the same one,
// lower or higher. A run can pass the choosing limit on its way along a direction of little
// curvature, far from any self-consistent solution (MNDO CF3 quartet: cycles from such a point
// fall 4.2 kcal/mol in SCF energy over some 400 cycles, and Newton steps find no stationary
// point near it): what the cycles reach from there is the solution, at every limit. Should they
// not converge, the solution chosen is converged to kChoosingConvergence only.
ScfOutcome ConfirmedSolution(const ScfOutcome &chosen, double *reached) {
  *reached = kChoosingConvergence;
  if (!chosen.converged) return chosen;
  const SavedScf kept;
  const ScfOutcome confirmed = ConvergedFrom(chosen, kConfirmingConvergence);
  if (confirmed.converged) {
    *reached = kConfirmingConvergence;
    return confirmed;
  }
  kept.Restore();
  return chosen;
}

// ConfirmedSolution for the searches, which rank each candidate as it will be reported.
ScfOutcome Confirmed(const ScfOutcome &candidate) {
  double reached = 0.0;
  return ConfirmedSolution(candidate, &reached);
}

// An image of an unrestricted solution whose cycles end more than this (kcal/mol) above the lowest
// solution settled so far is not settled: the valley of a partly filled degenerate level falls
// by a few 0.001 kcal/mol from where the cycles stop to its minimum.
constexpr double kUnsettledWindow = 0.05;

// The wider search of an NDDO shell of several singly occupied orbitals (see SolvedState): six
// doubly occupied orbitals (four missed the state with the spin on one fluorine of the MNDO SiF3
// quartet at D3h, 1.86 kcal/mol lower, which a point 1e-6 A off it reached), three rounds, each
// after the first from the two lowest solutions the round before reached, and trials followed to
// 60 kcal/mol above the solution in hand, each candidate confirmed.
constexpr OpenShellSearch kWideSearch{6, 3, 60.0, Confirmed, 2};

// The solution chosen, confirmed and then converged to the job's limit within `jobCycles`. At a
// job limit tighter than the one the solution is converged to, cycles that leave it or do not
// converge leave it as it was, unconverged.
ScfOutcome RefinedSolution(const ScfOutcome &chosen, int32_t jobCycles) {
  if (!chosen.converged) return chosen;
  const double jobLimit = QuantumInfo.rConvergence;
  double reached = 0.0;
  ScfOutcome run = ConfirmedSolution(chosen, &reached);
  if (!(jobLimit < reached)) return run;
  const std::vector<double> P = ptot;
  const SavedScf kept;
  const HeldSetting<int32_t> cycles(QuantumInfo.nIterations, jobCycles);
  const ScfOutcome refined = ConvergedFrom(run, jobLimit);
  if (refined.converged && SameSolution(ptot, P)) return refined;
  kept.Restore();
  run.converged = false;
  return run;
}

// The solution chosen, converged to the job's limit (tighter than the one it was chosen at): the
// cycles from it, settled. Where they do not converge or leave it for another solution, the
// solution chosen is put back, unconverged.
ScfOutcome SettledRefinement(const ScfOutcome &chosen) {
  const std::vector<double> P = ptot;
  const SavedScf kept;
  ScfOutcome refined = ConvergedFrom(chosen, QuantumInfo.rConvergence);
  if (refined.converged) refined = SettledOpenShell(refined, kInterBlockTolerance);
  if (refined.converged && SameSolution(ptot, P)) return refined;
  kept.Restore();
  ScfOutcome left = chosen;
  left.converged = false;
  return left;
}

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
  SetGradientLacksCorrection(false);
  ResetCIStateDensities();
  pointStates.clear();
  plainPointState.reset();
}

void FormLocalEnergy(const double *H, const double *F, const double *P, double *energy, int) {
  const size_t N = static_cast<size_t>(TotalOrbitals) * LocalOrbitals;
  // Summed in extended precision: the displaced SCFs of a force matrix converge to 1e-10
  // kcal/mol, a few units in the last place of the energy, and the rounding of T^2 terms in
  // double would make that test a matter of luck.
  long double sum = 0.0L;
  for (size_t k = 0; k < N; ++k) {
    sum += static_cast<long double>(P[k]) * (static_cast<long double>(H[k]) + F[k]);
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Local Electronic Energy 3 = %lf", static_cast<double>(sum));
      DebugPrint(debugbuff);
    }
  }
  *energy = static_cast<double>(0.5L * sum);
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

void FormEnergyCorrection(bool closedShell, double E, double Ecore, double *state, double *ground) {
  const int T = TotalOrbitals, ci = QuantumInfo.nCIMethod;
  double *const G = Ptr(g), *const CA = Ptr(ca);
  if (ci == 1)
    SinglyExcitedCI(eigena.data(), seigena.data(), CA, G, indexg.data(), E, Ecore, state, ground, T);
  else if (ci == 2)
    MicrostateCI(eigena.data(), seigena.data(), CA, G, indexg.data(), E, Ecore, state, ground, T);
  else if (!closedShell)
    HalfElectronEnergyCorrect(eigena.data(), seigena.data(), CA, G, indexg.data(), state, T);
  else
    *state = *ground = 0;
}

void EndScfRun(bool fEnergyConverged, double diff, bool closedShell, double E, double Ecore, int T) {
  EndScfRun(fEnergyConverged, true, diff, closedShell, E, Ecore, T);
}

void EndScfRun(bool fEnergyConverged, bool displacedConverged, double diff, bool closedShell, double E,
               double Ecore, int) {
  const QuantumInfoRecord &q = QuantumInfo;
  const bool fLog = q.PrintLevel <= 9, uhf = q.nHFMethod == 1;
  double *const S = Ptr(s);
  double *const FA = Ptr(fa), *const FB = Ptr(fb), *const CA = Ptr(ca), *const CB = Ptr(cb);
  double *const PA = Ptr(pa), *const PB = Ptr(pb), *const PT = Ptr(ptot);
  fScfConverged = fEnergyConverged && displacedConverged;
  if (!fScfConverged && (FinalOutput || ComputeInfo.nCalType == 0)) {
    // Each names the SCF that failed: the one at the geometry, or one of the runs at displaced
    // geometries behind the gradient, whose failure leaves the energy as it is.
    if (!fEnergyConverged) {
      Warning(kEmdScfNotConverged, q.nIterations, diff);
      Log(kEmdScfNotConverged, q.nIterations, diff);
    } else {
      const char *what = q.nCIMethod == 1 || q.nCIMethod == 2 ? "CI" : "half-electron";
      Warning(kEmdDisplacedScfNotConverged, what, q.nIterations);
      Log(kEmdDisplacedScfNotConverged, what, q.nIterations);
    }
  }

  FormEnergyCorrection(closedShell, E, Ecore, &HalfElectronEnergy, &CIGroundEnergy);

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

namespace {

// The family of the job's method, or None outside the SCF's families.
enum class Family { None, Nddo, Cindo, Zindo };

Family FamilyOf(int method) {
  if (static_cast<unsigned>(method) > 10u) return Family::None;
  if (InMask(ScfNddoMask(), method)) return Family::Nddo;
  if (InMask(kZindoMask, method)) return Family::Zindo;
  if (InMask(kCindoMask, method)) return Family::Cindo;
  return Family::None;
}

}  // namespace

double FormScfIntegrals() {
  const int method = extra->method;
  const Family family = FamilyOf(method);
  const int T = TotalOrbitals, L = LocalOrbitals;
  double *const S = s.data();
  double *const G = Ptr(g);
  FormOverlap(S, T, L);
  double EcoreLocal = 0.0, Ecore = 0.0;
  if (family == Family::Nddo) {
    PrepareNodeAtoms();
    FormMyCoreHamiltonian(S, G, indexg.data(), &EcoreLocal, T, L);
  } else if (family == Family::Cindo) {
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
  return Ecore;
}

namespace {

// Every atom's working coordinates (as datom).
void PlaceAtoms(const std::vector<double> &geometry) {
  for (int number = 1; number <= natoms; ++number)
    for (int c = 0; c < 3; ++c) MoveAtom(number, c, geometry[3 * static_cast<size_t>(number - 1) + c]);
}

// The search `solve` run at `geometry`, the working geometry put back after (on an exception
// too): whether it converged. Its densities are left in place.
bool SolvedAt(const std::vector<double> &geometry, const std::function<ScfOutcome()> &solve) {
  const std::vector<double> here = datom;
  bool solved = false;
  try {
    PlaceAtoms(geometry);
    FormScfIntegrals();
    solved = solve().converged;
  } catch (...) {
    PlaceAtoms(here);
    FormScfIntegrals();
    throw;
  }
  PlaceAtoms(here);
  FormScfIntegrals();
  return solved;
}

// The cycles from the densities in place, as a later run of the task, to the choosing limit and
// then confirmed, as the search's own candidates; in CNDO/INDO/ZINDO settled at the minimum of the
// SCF energy, as theirs are.
ScfOutcome ContinuedHere() {
  const HeldSetting<double> choosing(QuantumInfo.rConvergence, kChoosingConvergence);
  const HeldSetting<int32_t> later(NumScfIter, std::max(NumScfIter, 1));
  const bool nddo = IsNddoFamily(extra->method);
  if (nddo) FormAtomPopulations(ptot.data());
  ScfOutcome continued = RunScfCycles(false, true);
  if (continued.converged) continued = Confirmed(continued);
  if (continued.converged && !nddo) continued = SettledOpenShell(continued, kInterBlockTolerance);
  return continued;
}

// The lowest of the states that the search `solve` chooses at the symmetric geometry nearest the
// one in hand and at the snapped one (see SnappedSymmetricGeometry), their densities turned into
// this frame and continued here, where it is lower than `found` (the one the search chose here);
// else `found`, in place. At the symmetric geometry itself, the state `atPoint` makes of the one
// kept (its images searched there). Nothing of the point's own state is kept for the geometries
// near it: the one-sided differences of its gradient see the states that jobs run there report.
//
// The search among the solutions of an open shell is not exhaustive, and which solutions its
// trials reach turns on the rounding: its first runs at a symmetric geometry swing for hundreds of
// cycles, and the CF4 triplet at Td (MINDO/3) reached states 1.7 kcal/mol apart from one file
// moved by 4e-6 A. Geometries near one symmetric point have nearest symmetric geometries that
// differ by turns and by the totally symmetric part of their distortion; snapped, they are one
// geometry to the bit, so the search there, and the state it gives them, is one.
ScfOutcome WithSymmetricPointState(const ScfOutcome &found, const std::function<ScfOutcome()> &solve,
                                   const std::function<ScfOutcome(const ScfOutcome &)> &atPoint) {
  // Where the search here did not converge, the point's states still compete: its cycles swing
  // among orientations the neighbouring symmetric geometry's search settles.
  const double foundEnergy = found.converged ? RankedEnergy(found) : HUGE_VAL;
  const auto N = static_cast<size_t>(TotalOrbitals) * static_cast<size_t>(TotalOrbitals);
  if (ptot.size() < N || pa.size() < N) return found;
  std::vector<double> symmetric;
  const NearbySymmetry symmetry = NearbySymmetricGeometry(symmetric);
  if (symmetry == NearbySymmetry::None) return found;
  const bool exact = symmetry == NearbySymmetry::Exact;
  const SavedScf own;
  const auto fallBack = [&] {
    own.Restore();
    return exact && found.converged ? atPoint(found) : found;
  };
  // Whether geometry g is the symmetric one nearest this (within the image deviation).
  const auto near = [&](const std::vector<double> &g) {
    if (g.size() != symmetric.size()) return false;
    for (size_t k = 0; k < g.size(); ++k)
      if (!(std::fabs(g[k] - symmetric[k]) <= kImageDeviation * WorkingUnit())) return false;
    return true;
  };
  std::optional<SavedScf> keptState;
  ScfOutcome continued;
  double lowest = HUGE_VAL;
  // Frame -1 (near the point only): the nearest symmetric geometry as it is, whose state is the
  // search's there (kept for the next geometry whose nearest one lies within the image deviation
  // of it); then the snapped geometry in each of its frames.
  for (int frame = exact ? 0 : -1; frame < kSnapFrames; ++frame) {
    std::vector<double> snapped;
    std::array<double, 9> toHere{};
    const PointState *state = nullptr;
    if (frame < 0) {
      snapped = symmetric;
      toHere = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      if (plainPointState && near(plainPointState->geometry)) state = &*plainPointState;
    } else {
      if (!SnappedSymmetricGeometry(symmetric, symmetry, snapped, toHere, frame)) continue;
      for (const PointState &p : pointStates)
        if (p.geometry == snapped) state = &p;
    }
    if (!state) {
      bool solved = false;
      try {
        const QuietRun quiet;
        solved = SolvedAt(snapped, solve);
      } catch (...) {
        own.Restore();
        throw;
      }
      if (!solved) continue;
      if (frame < 0) {
        plainPointState = PointState{snapped, ptot, pa, pb};
        state = &*plainPointState;
      } else {
        // The states of the last few snapped geometries only (an optimisation passes many).
        if (pointStates.size() >= 2 * static_cast<size_t>(kSnapFrames)) pointStates.erase(pointStates.begin());
        pointStates.push_back(PointState{snapped, ptot, pa, pb});
        state = &pointStates.back();
      }
    }
    ScfOutcome c;
    try {
      const QuietRun quiet;
      TurnedDensity(toHere, state->pt, ptot);
      TurnedDensity(toHere, state->pa, pa);
      if (pb.size() == state->pb.size()) TurnedDensity(toHere, state->pb, pb);
      c = ContinuedHere();
      // Converged on as the point's images are, so that the state and its images meet one energy.
      const HeldSetting<int32_t> later(NumScfIter, std::max(NumScfIter, 1));
      c = PolishedForRanking(c);
    } catch (...) {
      own.Restore();
      throw;
    }
    // A snapped state counts only where it is lower by more than the correction's uncertainty at the
    // choosing limit: closer, it is the state in hand in another orientation of a
    // near-continuous level, and taking it would draw lots among those orientations (the AM1
    // cyclopentadienyl radical at D5h).
    const double ranked = RankedEnergy(c) + (frame < 0 ? 0.0 : CorrectionUncertainty());
    if (!c.converged || !(ranked < lowest - SolutionMargin())) continue;
    lowest = ranked;
    continued = c;
    keptState.emplace();
  }
  if (!keptState) return fallBack();
  keptState->Restore();
  if (!(lowest < foundEnergy - SolutionMargin())) return fallBack();
  return exact ? atPoint(continued) : continued;
}

// A geometry at which the search continues a neighbour's state (see StateOfANeighbour) is moved by
// these (angstrom), in turn: small against the steps of derivatives by differences, large against
// the rounding of coordinates.
constexpr std::array<double, 3> kNeighbourSteps = {1e-6, 1e-5, 1e-4};

// Where the SCF of an open shell at or near a symmetric geometry does not converge (its cycles
// swing among the orientations of a degenerate level that the symmetry leaves open: the PM3 CF4
// triplet at Td, 27 kcal/mol above the converged states 1e-4 A off), the state of a geometry just
// off it, which its cycles settle: the search `solve` run with each atom moved by each step of
// kNeighbourSteps times its place in the order toward the next atom (a distortion that keeps no
// symmetry and follows the molecule, not the frame), and that state's cycles run here. The lowest
// that converges here is left in place and returned; else `found`, in place.
ScfOutcome StateOfANeighbour(const ScfOutcome &found, const std::function<ScfOutcome()> &solve) {
  std::vector<double> symmetric;
  if (found.converged || NearbySymmetricGeometry(symmetric) == NearbySymmetry::None) return found;
  const std::vector<double> here = datom;
  const auto n = static_cast<size_t>(natoms);
  if (n < 2 || here.size() < 3 * n) return found;
  const SavedScf own;
  std::optional<SavedScf> kept;
  ScfOutcome best = found;
  double lowest = HUGE_VAL;
  for (const double step : kNeighbourSteps) {
    std::vector<double> moved = here;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      double d[3], norm = 0.0;
      for (size_t c = 0; c < 3; ++c) {
        d[c] = here[3 * j + c] - here[3 * i + c];
        norm += d[c] * d[c];
      }
      norm = std::sqrt(norm);
      if (!(norm > 0.0)) continue;
      const double length = step * WorkingUnit() * static_cast<double>(i + 1) / static_cast<double>(n);
      for (size_t c = 0; c < 3; ++c) moved[3 * i + c] += length * d[c] / norm;
    }
    ScfOutcome continued;
    try {
      const QuietRun quiet;
      if (!SolvedAt(moved, solve)) continue;
      continued = ContinuedHere();
    } catch (...) {
      own.Restore();
      throw;
    }
    if (!continued.converged || !(RankedEnergy(continued) < lowest)) continue;
    lowest = RankedEnergy(continued);
    best = continued;
    kept.emplace();
  }
  if (kept) {
    kept->Restore();
    return best;
  }
  own.Restore();
  return found;
}

// The SCF cycles at the working geometry from the guess (first SCF of a task) or the densities
// in place, and the choice among the open shell's solutions: the state whose energy the job
// reports.
ScfOutcome SolvedState() {
  const Family family = FamilyOf(extra->method);
  const bool closedShell = NumClosedShell == NumOpenShell;
  // A restricted open shell has several self-consistent solutions, and where its cycles end up
  // depends on the path they take, which the limit shapes (when the extrapolation stops, when a
  // run counts as converged while it still moves along a direction of little curvature). In the
  // NDDO family its solution is therefore chosen by cycles run to a fixed limit, and the one
  // chosen is then converged to the job's limit (see RefinedSolution).
  const bool chosen =
      family == Family::Nddo && !closedShell && QuantumInfo.nHFMethod == 0 && QuantumInfo.nCIMethod == 0;
  // An unrestricted open shell (more alpha than beta electrons; its shells count as closed) has
  // solutions of its own, among which the cycles from the guess choose by the smallest
  // distortion. At the first SCF its solution is likewise chosen at the fixed limit: the lowest
  // that the run from the guess, exchanges at either spin's frontier and the images under the
  // symmetry reach.
  const bool unrestrictedChosen =
      NumScfIter == 0 && QuantumInfo.nHFMethod == 1 && molorb->nOccupiedAlpha != molorb->nOccupiedBeta;
  bool foundLower = false;
  // The cycles and the searches for the solution, from the guess: at the fixed limit when `fixed`.
  const auto Solution = [&](bool fixed) {
    std::optional<HeldSetting<double>> choosing;
    if (fixed) choosing.emplace(QuantumInfo.rConvergence, kChoosingConvergence);
    ScfOutcome run = RunScfCycles(false);
    if (unrestrictedChosen) {
      const double first = run.E;
      run = LowestUnrestrictedSolution(run);
      // Near a symmetric geometry the solution and its images are settled at the bottom of their
      // valleys (see SettledUnrestricted) and compared there, converged to the confirming limit:
      // 1e-4 A from the symmetric point the valleys' minima are split by as little as 5e-5
      // kcal/mol, which the margin of the choosing limit would not tell apart.
      {
        const HeldSetting<double> confirming(QuantumInfo.rConvergence,
                                             std::min(QuantumInfo.rConvergence, kConfirmingConvergence));
        run = SettledUnrestricted(run, true);
        double settled = run.E;
        const double window = kUnsettledWindow / KcalPerEnergyUnit(extra->method);
        run = LowestImage(run, [&settled, window](const ScfOutcome &r) {
          if (r.E > settled + window) return r;
          const ScfOutcome s = SettledUnrestricted(r);
          settled = std::min(settled, s.E);
          return s;
        });
      }
      foundLower = run.E != first;
      return run;
    }
    // The first SCF of a task chooses the lowest of the half-electron solutions; every later one
    // starts from the density of the geometry before and so follows the same state.
    if (!closedShell && NumScfIter == 0 && QuantumInfo.nCIMethod == 0 && QuantumInfo.nHFMethod == 0)
      run = LowestOpenShellSolution(run, kInterBlockTolerance);
    // A CNDO/INDO/ZINDO open shell whose doubly and singly occupied orbitals share a degenerate
    // level (the methyl quartet at D3h) breaks the symmetry in an orientation its cycles hardly
    // move: they stop on the energy test, or drift for hundreds of cycles, with the orbitals still
    // turning, and its gradient is then that of no stationary state. Newton steps settle it at a
    // minimum of the SCF energy. (The NDDO family keeps a mirror plane there, which settles it.)
    if (!closedShell && family != Family::Nddo && QuantumInfo.nHFMethod == 0)
      run = SettledOpenShell(run, kInterBlockTolerance);
    // Settling finds the minimum nearest to where the cycles stopped, in a landscape of several
    // orientations of a degenerate level: the neighbouring ones are tried too, and the lowest kept
    // (in SCF energy; in the NDDO family, with the correction), so that the state at the symmetric
    // geometry is the one its neighbours reach and the state just off it the lower branch of the
    // split level. The turns start from the orbitals of the solution in hand, which a run that
    // passed the choosing limit while still moving holds in no definite orientation: it is
    // confirmed first. Where the state breaks a symmetry of the geometry, its singly occupied and
    // empty orbitals are turned too (the orientation of a partly filled level there can be a
    // maximum of the SCF energy that symmetry holds: the minimum CNDO/INDO/ZINDO report, or in
    // the NDDO family the orientation lower in the energy reported).
    if (fixed) {
      double reached = 0.0;
      run = ConfirmedSolution(run, &reached);
    }
    const auto settle = [](const ScfOutcome &r) { return SettledOpenShell(r, kInterBlockTolerance); };
    // CNDO/INDO/ZINDO run the turns' cycles to the confirming limit at least: where the solution
    // in hand is a saddle of the SCF energy, the cycles of a turn creep near it for long before
    // they leave it for the lower solution beside it, and at a looser limit they would pass as
    // converged on the saddle (the CNDO/2 benzene cation 1e-6 A off D6h).
    if (!closedShell && QuantumInfo.nHFMethod == 0) {
      std::optional<HeldSetting<double>> turning;
      if (family != Family::Nddo)
        turning.emplace(QuantumInfo.rConvergence, std::min(QuantumInfo.rConvergence, kConfirmingConvergence));
      run = LowestOrientation(run, settle, BreaksNearbySymmetry());
    }
    // An NDDO shell of several singly occupied orbitals has many more solutions, and its lowest
    // can lie more than one exchange from the one in hand, or need a doubly occupied orbital from
    // further below (a fluorine lone pair of the CF3 quartet turned singly occupied): from the
    // solution chosen, the exchanges are searched again more widely, each solution ranked as
    // confirmed, and the orientations turned from the lowest. Every candidate is ranked against
    // the solution chosen, itself confirmed first, so this search can only lower it.
    if (fixed && chosen && NumScfIter == 0 && NumOpenShell - NumClosedShell > 1) {
      run = LowestOpenShellSolution(run, kInterBlockTolerance, kWideSearch);
      run = LowestOrientation(run, settle, BreaksNearbySymmetry(), Confirmed);
    }
    return run;
  };
  // At a symmetric geometry (the first SCF of an open shell), the search from each orientation of
  // the degenerate levels, the lowest kept (converged before unconverged): which state the search
  // reaches there turns with the orientation of a partly filled degenerate level, and so the
  // geometries near it, whose search runs at the symmetric geometry nearest them, meet the same
  // state as the point itself (see WithSymmetricPointState). NDDO family only, as the orientation.
  const auto Searched = [&](const std::function<ScfOutcome()> &search) {
    std::vector<double> symmetric;
    if (NumScfIter != 0 || closedShell || family != Family::Nddo ||
        NearbySymmetricGeometry(symmetric) != NearbySymmetry::Exact)
      return search();
    std::optional<SavedScf> kept;
    ScfOutcome best;
    bool bestLower = false;
    double lowest = HUGE_VAL;  // ranked with its own densities in place (the correction reads them)
    for (int pattern = 1; pattern <= kOrientationStarts; ++pattern) {
      const HeldSetting<int> orientation(degeneratePattern, pattern);
      const ScfOutcome r = search();
      const double energy = RankedEnergy(r);
      const bool lower = !kept || (r.converged && (!best.converged || energy < lowest - SolutionMargin()));
      if (!lower) continue;
      kept.emplace();
      best = r;
      lowest = energy;
      bestLower = foundLower;
    }
    kept->Restore();
    foundLower = bestLower;
    return best;
  };
  // Near a symmetric geometry an open shell that breaks the symmetry has images under its
  // operations, of one energy at the symmetric point and split by the distortion around it: the
  // lowest is kept, so that the energy is continuous through the symmetric point and the gradient
  // of the state there lies within the derivatives of the energy on either side. Where the
  // solution is chosen at a fixed limit, the images are compared converged to the limit it was
  // confirmed at, whatever the job's: 1e-4 A from the symmetric point they are split by as little
  // as 5e-5 kcal/mol, which the margin of the choosing limit would not tell apart.
  const auto Images = [&](const ScfOutcome &found, bool fixed) {
    if (NumScfIter != 0 || closedShell) return found;
    std::optional<HeldSetting<double>> confirming;
    if (fixed) confirming.emplace(QuantumInfo.rConvergence, kConfirmingConvergence);
    const bool settle = family != Family::Nddo && QuantumInfo.nHFMethod == 0;
    return LowestImage(found, [settle](const ScfOutcome &r) { return settle ? SettledOpenShell(r, kInterBlockTolerance) : r; });
  };
  // CNDO/INDO/ZINDO open shells, with or without CI, choose their solution (settled, ranked by SCF
  // energy, searched among orientations and images as above) with cycles run to the choosing
  // limit as well, and the one chosen is converged to the job's limit (see SettledRefinement).
  // (The NDDO family with CI still chooses at the job's limit: near a level whose orientation is a
  // continuum, the cycles from the one chosen at the choosing limit go on to another solution,
  // 1.7 kcal/mol higher with the CI in the AM1 cycloheptatrienyl radical near D7h.)
  if (family != Family::Nddo && !closedShell && QuantumInfo.nHFMethod == 0) {
    ScfOutcome found;
    {
      const HeldSetting<double> choosing(QuantumInfo.rConvergence, kChoosingConvergence);
      const auto search = [&] { return Images(Searched([&] { return Solution(false); }), false); };
      found = search();
      // A shell of several singly occupied orbitals near a symmetric geometry: the lower of the
      // state its search chose and the symmetric point's, continued (the CNDO/2 NF3+ quartet 1e-6 A
      // off D3h: 40 kcal/mol above the point's state, from the search there).
      if (NumScfIter == 0 && NumOpenShell - NumClosedShell > 1)
        found = WithSymmetricPointState(
            found, search, [](const ScfOutcome &r) { return r; });
      // One whose cycles swing without converging at or near a symmetric geometry: the state of a
      // geometry just off it (the INDO C5H5- triplet 1e-4 A off D5h, unconverged 14,900 kcal/mol
      // above its neighbours).
      if (NumScfIter == 0) found = StateOfANeighbour(found, search);
    }
    if (!found.converged || !(QuantumInfo.rConvergence < kChoosingConvergence)) return found;
    found = SettledRefinement(found);
    return found.converged ? found : Images(Solution(false), false);
  }
  // An NDDO open shell with CI: near a level whose orientation is nearly a continuum the cycles
  // drift along it for long, the SCF energy hardly changing while the CI's energy does, and a
  // loose limit stops them anywhere along the way (the AM1 cycloheptatrienyl radical near D7h,
  // singles CI: 59.46 kcal/mol at 1e-5, 60.52 at 1e-6, 61.13 at 1e-8, 61.20 from 1e-9). The first
  // SCF is therefore run to 1e-10 whatever the job's limit, and at the job's limit only where it
  // does not converge there.
  if (family == Family::Nddo && !closedShell && QuantumInfo.nCIMethod != 0 && QuantumInfo.nHFMethod == 0 &&
      NumScfIter == 0 && QuantumInfo.rConvergence > kDisplacedConvergence) {
    ScfOutcome settled;
    {
      const HeldSetting<double> tight(QuantumInfo.rConvergence, kDisplacedConvergence);
      settled = Images(Solution(false), false);
    }
    if (settled.converged) return settled;
  }
  // The search for the state, its images and the symmetric point's state: the solution chosen.
  const auto Chosen = [&] {
    // Its candidates (the searches from each orientation, the symmetric point's states continued
    // here) are ranked with the choosing limit's margin whatever the job's limit, as each run
    // within the choice holds that limit: near a symmetric point the orientations of a
    // near-continuous level are split by less than the margin, and the one kept decides which
    // state the geometry reaches (the MINDO/3 benzene cation 1e-3 A off D6h: two orientations at
    // the symmetric point 7e-8 eV apart, one kept at 1e-6 and looser, the other at 1e-7 and
    // tighter, reached states 0.075 kcal/mol apart).
    std::optional<HeldSetting<double>> ranking;
    if (chosen) ranking.emplace(QuantumInfo.rConvergence, kChoosingConvergence);
    ScfOutcome solved = Searched([&] { return Solution(chosen || unrestrictedChosen); });
    // An NDDO open shell near a symmetric geometry: the lower of the state its search chose and
    // the symmetric point's, with its images, continued (see WithSymmetricPointState); with one
    // singly occupied orbital too (the RM1 CCl4+ doublet 1e-6 A off Td reached a state 1.4
    // kcal/mol above the point's). At the symmetric point itself, its images searched there.
    bool imaged = false;
    if (chosen && NumScfIter == 0)
      solved = WithSymmetricPointState(
          solved, [&] { return Images(Searched([&] { return Solution(true); }), true); },
          [&](const ScfOutcome &r) {
            imaged = true;
            return Images(r, chosen);
          });
    ScfOutcome found = imaged ? solved : Images(solved, chosen);
    if (chosen && NumScfIter == 0)
      found = StateOfANeighbour(found, [&] { return Images(Searched([&] { return Solution(true); }), true); });
    return found;
  };
  // The first SCF of an NDDO open shell chooses its solution within kChoosingCycles, whatever the
  // job's limit, unless that limit cuts the run from the guess short (fewer than kSwingingCycles,
  // and the run does not converge within them: the search then goes as the job's cycles allow,
  // and the SCF is reported unconverged where it does not converge); where that reaches no
  // converged solution and the job's limit is higher, the search runs again within the job's.
  // The job's own limit holds for the cycles that converge the solution chosen to the job's
  // limit, and for the search run again when those fail.
  const int32_t jobCycles = QuantumInfo.nIterations;
  std::optional<HeldSetting<int32_t>> choosingCycles;
  if (chosen && NumScfIter == 0 && jobCycles != kChoosingCycles) {
    bool enough = jobCycles >= kSwingingCycles;
    if (!enough) {
      const QuietRun quiet;
      enough = RunScfCycles(false).converged;
    }
    if (enough) choosingCycles.emplace(QuantumInfo.nIterations, kChoosingCycles);
  }
  ScfOutcome run = Chosen();
  if (choosingCycles && !run.converged && jobCycles > kChoosingCycles) {
    choosingCycles.reset();
    run = Chosen();
  }
  // A solution that cannot be converged to the job's limit (its cycles swing or creep there, or
  // leave it) is searched for again as the job's own cycles find it, at the job's limit. The
  // unrestricted solution is converged on only when chosen among the searches' or the job's limit
  // is tighter.
  const bool refine =
      chosen || (unrestrictedChosen && (foundLower || QuantumInfo.rConvergence < kChoosingConvergence));
  if (refine && run.converged) {
    // The cycles from an unrestricted solution run unshifted: a level shift these few cycles
    // would start would still be in the orbital energies of the empty orbitals they end with.
    std::optional<HeldSetting<int32_t>> unshifted;
    if (unrestrictedChosen) unshifted.emplace(QuantumInfo.nLevelShiftStart, -1);
    run = RefinedSolution(run, jobCycles);
    unshifted.reset();
    choosingCycles.reset();
    if (!run.converged) {
      // Where that reaches no converged solution as low, the solution chosen stands, unconverged
      // at the job's limit: the state a looser limit reports, with the warning, not a higher one
      // (an MNDO/d CF3 quartet near planarity: 47.54 kcal/mol, which does not converge to 1e-10,
      // and 71.40, unconverged too, from the search run again at 1e-10). One above it by less than
      // the half-electron correction's uncertainty at the choosing limit (1e-3 kcal/mol) is the
      // same state in another orientation of a near-continuous level (the AM1 cyclopentadienyl
      // radical 1e-4 A off D5h, 1.6e-4 kcal/mol), and is taken converged.
      const double unrefinedEnergy = RankedEnergy(run);
      const SavedScf unrefined;
      const ScfOutcome again = Images(Solution(false), false);
      if (again.converged && RankedEnergy(again) <= unrefinedEnergy + std::max(SolutionMargin(), CorrectionUncertainty()))
        run = again;
      else
        unrefined.Restore();
    }
  } else if (unrestrictedChosen && run.converged) {
    // The run from the guess, when no search found one lower, stands as its cycles reached it,
    // unless cycles to the confirming limit from it fall to a lower solution: it passed the limit
    // while still on its way.
    const SavedScf kept;
    const HeldSetting<int32_t> unshifted(QuantumInfo.nLevelShiftStart, -1);
    double reached = 0.0;
    const ScfOutcome confirmed = ConfirmedSolution(run, &reached);
    if (confirmed.converged && confirmed.E < run.E - SolutionMargin())
      run = confirmed;
    else
      kept.Restore();
  }
  return run;
}

// Whether the job's state is an open shell: restricted with singly occupied orbitals, or
// unrestricted with more electrons of one spin.
bool OpenShellState() {
  return NumClosedShell != NumOpenShell ||
         (QuantumInfo.nHFMethod == 1 && molorb->nOccupiedAlpha != molorb->nOccupiedBeta);
}

// The one-sided differences of the reported energy at the state in hand, per working coordinate
// of the node's task positions (as the gradient), over steps of 1e-4 A and, in `fine`, of 1e-5 A
// (taken only where they decide the gradient sent: FinerDifferencesDecide).
struct OneSided {
  std::vector<double> forward, backward;
  std::vector<double> fineForward, fineBackward;
  double here = 0.0;  // the reported energy at the geometry in hand
  double step = 0.0;  // the coarser step, in the units of the coordinates
};

// The reported energy of `run`, the SCF in hand's.
double ReportedEnergy(const ScfOutcome &run, bool closedShell) {
  double state = 0.0, ground = 0.0;
  FormEnergyCorrection(closedShell, run.E, run.Ecore, &state, &ground);
  return run.E + run.Ecore + state;
}

// The reported energies at the displacements of the working coordinates by +-h, each displaced
// SCF converged to kDisplacedConvergence (or the job's limit where tighter) from the guess, its
// state chosen as the first SCF of a job chooses it; where one does not converge there, it is run
// again at the job's limit or kChoosingConvergence, whichever is looser (the MINDO/3 NH3+ quartet
// at D3h: one of 24 did not converge to 1e-10 kcal/mol, and without the differences the
// gradient sent was that of the state in hand: N x -85.5 kcal/(mol A) against differences of
// 171.0 on either side; 1e-5 kcal/mol moves a difference by 0.1 kcal/(mol A) over a step of 1e-4 A,
// by 1 over the finer step). None where a displaced SCF converges at neither: the analytic
// gradient is then sent unchecked. Leaves the densities, orbitals and integrals of the geometry
// in hand.
std::optional<DisplacedValues> ReportedEnergiesAtDisplacements(double h, bool closedShell) {
  const SavedScf saved;
  DisplacedValues values;
  bool failed = false;
  {
    const QuietRun quiet;
    const double looser = std::max(QuantumInfo.rConvergence, kChoosingConvergence);
    const HeldSetting<double> limit(QuantumInfo.rConvergence, std::min(QuantumInfo.rConvergence, kDisplacedConvergence));
    values = ValuesAtDisplacements(h, [&failed, closedShell, looser] {
      if (failed) return 0.0;
      ScfOutcome displaced = SolvedState();
      if (!displaced.converged) {
        const HeldSetting<double> loose(QuantumInfo.rConvergence, looser);
        displaced = SolvedState();
      }
      failed = !displaced.converged;
      return ReportedEnergy(displaced, closedShell);
    });
  }
  saved.Restore();
  FormScfIntegrals();
  if (failed) return std::nullopt;
  return values;
}

// The one-sided differences over steps of 1e-4 A from the reported energy of `run` (the finer
// ones are added by AddFinerDifferences); none where a displaced SCF converged at neither limit.
std::optional<OneSided> ReportedEnergyDifferences(const ScfOutcome &run, bool closedShell) {
  OneSided d;
  d.step = IsGammaFamily(extra->method) ? 1e-4 / kAngstromPerBohr : 1e-4;
  d.here = ReportedEnergy(run, closedShell);
  const std::optional<DisplacedValues> values = ReportedEnergiesAtDisplacements(d.step, closedShell);
  if (!values) return std::nullopt;
  for (size_t k = 0; k < values->plus.size(); ++k) {
    d.forward.push_back((values->plus[k] - d.here) / d.step);
    d.backward.push_back((d.here - values->minus[k]) / d.step);
  }
  return d;
}

// Adds to d the one-sided differences over a tenth of its step; none where a displaced SCF
// converged at neither limit. Runs after the gradient is formed, before the results: takes the SCF's scratch
// again and releases it, and forms the correction of `run` again, whose spins and open-shell
// orbitals the displaced runs' corrections replaced.
void AddFinerDifferences(OneSided &d, const ScfOutcome &run, bool closedShell) {
  const double h = d.step / 10;
  const std::optional<DisplacedValues> fine = ReportedEnergiesAtDisplacements(h, closedShell);
  FormEnergyCorrection(closedShell, run.E, run.Ecore, &HalfElectronEnergy, &CIGroundEnergy);
  ReleaseScfScratch();
  if (!fine || fine->plus.size() != d.forward.size()) return;
  for (size_t k = 0; k < fine->plus.size(); ++k) {
    d.fineForward.push_back((fine->plus[k] - d.here) / h);
    d.fineBackward.push_back((d.here - fine->minus[k]) / h);
  }
}

// How far x lies outside the interval between a and b (NaN where x is).
double Outside(double x, double a, double b) {
  return std::isnan(x) ? x : std::max({std::min(a, b) - x, x - std::max(a, b), 0.0});
}

// Whether each component of g lies within its one-sided differences, or outside them by no more
// than the larger of `allowed` and `share` of their spread.
bool WithinOneSided(const std::vector<double> &g, const OneSided &d, double allowed, double share) {
  for (size_t k = 0; k < std::min(g.size(), d.forward.size()); ++k) {
    const double margin = std::max(allowed, share * std::fabs(d.forward[k] - d.backward[k]));
    if (!(Outside(g[k], d.forward[k], d.backward[k]) <= margin)) return false;
  }
  return true;
}

// The acceptance margin of the analytic gradient at the symmetric point (GradientAtPoint), and
// the miss beyond which the differences over a tenth of the step decide whether it stands.
constexpr double kMarginSlope = 3.0, kMarginShare = 0.25, kShrinkingMiss = 1.0;  // kcal/(mol A)

// kcal/(mol A) in the units of the job's gradient.
double KcalPerMolAngstrom() {
  return IsGammaFamily(extra->method) ? kAngstromPerBohr / kKcalPerHartree : 1.0 / kKcalPerEv;
}

// Whether the gradient g stands within the acceptance margin of d but a component misses its
// one-sided differences by more than kShrinkingMiss: the finer differences decide it.
bool FinerDifferencesDecide(const std::vector<double> &g, const OneSided &d) {
  const double kcal = KcalPerMolAngstrom();
  if (!WithinOneSided(g, d, kMarginSlope * kcal, kMarginShare)) return false;
  for (size_t k = 0; k < std::min(g.size(), d.forward.size()); ++k)
    if (Outside(g[k], d.forward[k], d.backward[k]) > kShrinkingMiss * kcal) return true;
  return false;
}

// Whether no component of g lies outside its one-sided differences at 1e-4 A by more than
// `allowed` and by about as much (within a factor of 3 either way) outside those at 1e-5 A. The
// curvature of a branch moves its differences in proportion to the step, so the derivative of a
// branch the neighbours reach comes nearer them at the finer step; where a neighbour reaches
// another branch at the finer step, the miss changes by any amount; a gradient of no branch the
// neighbours reach misses them by about as much at every step. True where the finer differences
// were not taken.
bool MissesShrinkWithTheStep(const std::vector<double> &g, const OneSided &d, double allowed) {
  if (d.fineForward.size() != d.forward.size()) return true;
  for (size_t k = 0; k < std::min(g.size(), d.forward.size()); ++k) {
    const double miss = Outside(g[k], d.forward[k], d.backward[k]);
    const double fine = Outside(g[k], d.fineForward[k], d.fineBackward[k]);
    if (miss > allowed && fine >= miss / 3 && fine <= 3 * miss) return false;
  }
  return true;
}

// The gradient sent at the symmetric point, from the analytic gradient g and the one-sided
// differences d.
//
// The analytic gradient stands where each component lies within its one-sided differences or
// outside them by no more than the larger of 3 kcal/(mol A) and a quarter of their spread: the
// curvature of the state's own branch over the step, and the neighbours' choice among states
// within the search's margin of each other (1e-4 kcal/mol at the choosing limit, 1 kcal/(mol A)
// at this step), move the differences by such amounts (methoxy at C3v, H z: the gradient of
// MOPAC 22's state, and ours, 1.5 outside differences 7.7 apart in AM1, 2.1 outside 6.5 in PM3;
// CNDO/2, C x: 0.13 outside at this step, where differences extrapolated from larger steps meet
// it; ZINDO/S CF4+ at Td, F y: 398.3 against 405.0 and 591.5, and 399.0 and 597.2 at 1e-5 A) -
// unless a component misses them by more than 1 kcal/(mol A) and by about as much at 1e-5 A
// (MissesShrinkWithTheStep): that is the gradient of no branch the neighbours reach (AM1
// cycloheptatrienyl at D7h, C x: -36.5 against -28.0 and 72.3 at 1e-4 A, -26.4 and 72.3 at 1e-5 A).
//
// Where it misses them by more, the gradient sent is the one nearest the central differences
// between the one-sided ones without net force or torque, or where the turns cannot be held so,
// without net force (not a gradient within the margin: that keeps its own, without torque).
// Where there is none, the neighbours reach states of their own along
// different lines, and the analytic one is sent; so too where a difference is steeper than
// kJumpSlope: a neighbour there is on another state, and the differences bound no gradient (the
// MNDO SiF4 triplet at Td, whose neighbours 1e-4 A off lie 9 kcal/mol below and above it, was sent
// components of 1.2e5 kcal/(mol A) that no surface has).
void GradientAtPoint(std::vector<double> &g, const OneSided &d) {
  const double kcal = KcalPerMolAngstrom();
  const bool inMargin = WithinOneSided(g, d, kMarginSlope * kcal, kMarginShare);
  if (inMargin && MissesShrinkWithTheStep(g, d, kShrinkingMiss * kcal)) return;
  // 1 kcal/mol over the step of the differences (kcal/(mol A)): the steepest branch of these
  // surfaces climbs at about 4,000 (the CNDO/2 cyclobutadiene ions near D4h).
  constexpr double kJumpSlope = 1e4;
  const size_t n = std::min(g.size(), d.forward.size());
  for (size_t k = 0; k < n; ++k)
    if (!(std::fabs(d.forward[k]) <= kJumpSlope * kcal && std::fabs(d.backward[k]) <= kJumpSlope * kcal)) return;
  std::vector<double> lo(n), hi(n), central(n);
  for (size_t k = 0; k < n; ++k) {
    lo[k] = std::min(d.forward[k], d.backward[k]), hi[k] = std::max(d.forward[k], d.backward[k]);
    central[k] = (lo[k] + hi[k]) / 2;
  }
  std::optional<std::vector<double>> sent = NearestWithout(central, lo, hi, RigidMotions(true));
  if (!sent && !inMargin) sent = NearestWithout(central, lo, hi, RigidMotions(false));
  if (sent) std::copy(sent->begin(), sent->end(), g.begin());
}

}  // namespace

void StartScfAtWorkingGeometry() {
  for (int i = 0; i < natoms; ++i) {
    AtomRecord &a = atom[static_cast<size_t>(i)];
    a.x = datom[3 * static_cast<size_t>(i)];
    a.y = datom[3 * static_cast<size_t>(i) + 1];
    a.z = datom[3 * static_cast<size_t>(i) + 2];
  }
  MassCenter();
  NumScfIter += 1;
  if (ComputeInfo.nCalType == 1) ComResults.nPoints = NumScfIter;
}

int scfiter() {
  StartScfAtWorkingGeometry();
  const int method = extra->method;
  const Family family = FamilyOf(method);
  if (family == Family::None) return 0;
  if (family != Family::Nddo && !GammaFamilyAvailable(method)) _Error(kEmdStepUnavailable, "CNDO/INDO/ZINDO Fock matrix");

  const int T = TotalOrbitals;
  const bool closedShell = NumClosedShell == NumOpenShell;
  ScfOutcome run = SolvedState();
  // The correction to the SCF energy that a restricted open shell or CI adds is not stationary in
  // the orbitals. The half-electron correction's derivative comes from the response of the
  // orbitals, solved here while the SCF's integrals hold and added after the SCF's gradient; a
  // CI state's from the CI's densities and the response (below), or where that does not apply
  // from differences at displaced geometries, taken before the closing steps below so that they
  // see only the state of this geometry. A response or displaced run that does not converge
  // leaves the gradient unreliable: the job is then sent unconverged, its warning naming which.
  std::vector<double> correction;
  bool displacedConverged = true, responseReady = false, responseFailed = false;
  const bool corrected = CorrectionIsNonVariational();
  // A CI state's gradient is analytic where the seam covers the job (its orbital response
  // needs the CI's densities, so it is formed after the CI below); elsewhere displaced.
  const CIGradientSeams &ciGradient = gCIGradientSeams;
  const bool analytic = corrected && !EnergyOnly() && ciGradient.Covered && ciGradient.Covered();
  const bool halfElectron = QuantumInfo.nCIMethod == 0 && QuantumInfo.nHFMethod == 0 &&
                            gScfSeams.SolveHalfElectronResponse && gScfSeams.AddHalfElectronGradient &&
                            LocalOrbitals == T;
  if (corrected && !EnergyOnly() && !analytic) {
    if (halfElectron)
      responseFailed = !(responseReady = gScfSeams.SolveHalfElectronResponse());
    else
      correction = CorrectionGradient(&displacedConverged);
  }
  SetGradientLacksCorrection(corrected && EnergyOnly());
  // At the symmetric point itself an open shell that breaks the symmetry sits where the branches
  // of its split level meet: the energy has a kink there, and where the level's orientation is a
  // near-continuum the state in hand holds an orientation its neighbours do not keep, whose
  // analytic gradient is that of no energy the neighbours report. The analytic gradient of a
  // half-electron or unrestricted open shell is checked there against the one-sided differences
  // of the reported energy (below). A CI keeps its analytic gradient: its state's energy 1e-4 A
  // from such a point can jump to another state (the CNDO/2 singles CI of methoxy at C3v).
  std::optional<OneSided> pointDifferences;
  if (NumScfIter == 0 && !EnergyOnly() && QuantumInfo.nCIMethod == 0 && OpenShellState() &&
      BreaksDegenerateSymmetry())
    pointDifferences = ReportedEnergyDifferences(run, closedShell);
  ScfSnapshot snapshot;
  if (analytic) {
    snapshot = ScfSnapshot{ca, ptot, s, MAOResults->order};
    gCIStateDensities.wanted = true;
  }
  // The microstate CI replaces the total density by the CI state's; the gradient of the SCF
  // energy is that of the SCF density.
  std::vector<double> scfDensity;
  if (QuantumInfo.nCIMethod == 2) scfDensity = ptot;
  EndScfRun(run.converged, displacedConverged, run.diff, closedShell, run.E, run.Ecore, T);
  bool analyticReady = false;
  const char *analyticFailure = "its orbital response could not be set up";
  if (analytic) {
    analyticReady = ciGradient.Prepare(snapshot, &analyticFailure);
    ResetCIStateDensities();
  }
  ReleaseScfScratch();  // the gradient's stores take the room of the SCF's scratch
  double *const PA = Ptr(pa), *const PB = Ptr(pb), *const PT = Ptr(ptot);
  FormMyGradient(scfDensity.empty() ? PT : scfDensity.data(), PA, PB, T);
  // A response that could not be solved leaves the gradient without the correction: the job is
  // sent unconverged rather than with a wrong gradient, and the warning names the response (not
  // the SCF, which converged, nor displaced runs, which there were none).
  const auto responseFailedWarning = [](const char *energy, const char *failure) {
    if (fScfConverged && (FinalOutput || ComputeInfo.nCalType == 0)) {
      Warning(kEmdResponseFailed, energy, failure);
      Log(kEmdResponseFailed, energy, failure);
    }
    fScfConverged = false;
  };
  if (analytic) {
    if (analyticReady) correction = ciGradient.Finish(snapshot, &analyticFailure);
    if (correction.empty()) responseFailedWarning("CI state's energy", analyticFailure);
  }
  if (responseFailed)
    responseFailedWarning("half-electron energy", "the equations of its orbital response did not converge");
  if (responseReady) gScfSeams.AddHalfElectronGradient(PT);
  AddCorrectionGradient(correction);
  if (pointDifferences) {
    if (FinerDifferencesDecide(gradient, *pointDifferences)) AddFinerDifferences(*pointDifferences, run, closedShell);
    GradientAtPoint(gradient, *pointDifferences);
  }
  FormResults(Ptr(ptot), Ptr(pa), Ptr(pb), run.E, run.Ecore, T);
  return 0;
}

ScfOutcome RunScfCycles(bool quiet) { return RunScfCycles(quiet, false); }

namespace {
ScfOutcome CyclesFrom(bool quiet, bool fromDensity, double Ecore, const std::function<bool(double, int)> &leaveEarly);
// What a run does with the orbitals of its first cycle: nothing, take them to the nearest
// stationary point (RunScfCyclesFromStationaryPoint) or to the nearest minimum
// (RerunScfCyclesFromMinimum).
enum class AfterFirstCycle { Nothing, Stationary, Minimum };
AfterFirstCycle gAfterFirstCycle = AfterFirstCycle::Nothing;
// How far (kcal/mol) either side of the energy of its first cycle the stationary point that such
// a run takes its orbitals to may lie.
constexpr double kStationaryReach = 1.0;
}  // namespace

ScfOutcome RunScfCycles(bool quiet, bool fromDensity) {
  return CyclesFrom(quiet, fromDensity, FormScfIntegrals(), {});
}

ScfOutcome RunScfCyclesFromStationaryPoint() {
  const HeldSetting<AfterFirstCycle> newton(gAfterFirstCycle, AfterFirstCycle::Stationary);
  return CyclesFrom(true, true, FormScfIntegrals(), {});
}

ScfOutcome RerunScfCyclesFromMinimum(double Ecore) {
  const HeldSetting<AfterFirstCycle> descent(gAfterFirstCycle, AfterFirstCycle::Minimum);
  return CyclesFrom(false, true, Ecore, {});
}

ScfOutcome RerunScfCycles(double Ecore, const std::function<bool(double, int)> &leaveEarly) {
  return CyclesFrom(false, true, Ecore, leaveEarly);
}

namespace {

// Whether the energy changes of a run near convergence still make progress: the largest of the
// last three changes (the extrapolation's restarts make them alternate) falling to a tenth of
// where the count began. Stalled() is true once `cycles` changes in a row made none.
class StallCount {
 public:
  explicit StallCount(int cycles) : cycles_(cycles) {}
  // `fresh`: the count starts again from this change (the run is not, or not yet, stalling).
  bool Stalled(double diff, bool fresh) {
    const double recent = std::max({diff, recent_[0], recent_[1]});
    recent_[1] = recent_[0], recent_[0] = diff;
    if (fresh || recent < 0.1 * from_) {
      stalled_ = 0;
      from_ = recent;
      return false;
    }
    if (++stalled_ < cycles_) return false;
    stalled_ = 0;
    return true;
  }
  // After the orbitals were moved: any change counts as progress against the next one.
  void Moved() { from_ = HUGE_VAL; }

 private:
  int cycles_, stalled_ = 0;
  double from_ = 0.0, recent_[2] = {0.0, 0.0};
};

// A CNDO/INDO open shell near a degenerate level (a radical or ion of a ring a little off its
// symmetry) can have a self-consistent saddle next to a lower solution, and its minimum lies in
// a valley along which the energy hardly changes: the rotation of the singly occupied orbital
// into its doubly occupied partner. The Pulay extrapolation holds the cycles at the saddle,
// where the energy creeps by 1e-7 to 1e-5 kcal/mol a cycle, and the diagonalisation moves along
// the valley by steps far shorter than the way to its minimum. Once the changes have made no
// progress for kStallCycles cycles after they came within kStallNear kcal/mol, the orbitals are
// taken to the minimum by direct minimisation (which leaves a saddle downhill and learns the
// valley's curvature); should that not converge, plain cycles without the Pulay extrapolation
// (with the density extrapolation of the early cycles) run for kPlainCycles and the stall is
// counted again. A run that converges without a stall is settled after the cycles (Newton
// steps between the occupation blocks), where the orientation of a degenerate set is chosen.
// ZINDO/S open shells swing likewise about saddles along the turns of a degenerate level (the
// TiCl4+ quartet at Td: its first run went to the cycle limit of 500, the job took about 600 s;
// with its stalls counted, 338 cycles and about 200 s, to the same state).
class GammaOpenShellStall {
 public:
  static constexpr int kStallCycles = 25, kPlainCycles = 120;
  static constexpr double kStallNear = 1e-3;
  // While plain cycles run, the Pulay extrapolation is held and the density's is on.
  bool PulayHeld() const { return plainLeft_ > 0; }
  // After a cycle whose energy changed by diff (kcal/mol); `descend` takes the orbitals to the
  // minimum and says whether it did. True when the Pulay extrapolation is to start again.
  template <class Descend>
  bool AfterCycle(double diff, double near, bool converged, const Descend &descend) {
    bool restart = plainLeft_ > 0 && --plainLeft_ == 0;
    if (!count_.Stalled(diff, plainLeft_ > 0 || !(diff < near) || converged)) return restart;
    if (descend()) {
      count_.Moved();
      return true;
    }
    plainLeft_ = kPlainCycles;
    return restart;
  }

 private:
  StallCount count_{kStallCycles};
  int plainLeft_ = 0;
};

// An NDDO open shell there stalls as well, but its cycles are most often on their way to a
// saddle of the SCF energy, which, with the half-electron correction, is the lowest solution:
// the minimum beside it lies some 0.05 kcal/mol lower in the SCF energy and 0.15 kcal/mol
// higher in the corrected one, so that leaving the saddle downhill would change the answer.
// Its stall is therefore counted longer (kNddoStallCycles: a run that creeps to convergence
// makes its progress within them) and settled in place, once a run: the orbitals go to the
// minimum only where it lies within kSettleReach kcal/mol of the cycles' energy (they were
// creeping towards it), else by Newton steps to the stationary point the cycles approach; when
// neither converges, the cycles go on from where they stood.
class NddoOpenShellStall {
 public:
  static constexpr int kNddoStallCycles = 100;
  static constexpr double kSettleReach = 0.01;
  // As GammaOpenShellStall::AfterCycle, with `settle` the settling in place, tried once a run
  // (not while the level shift is on, `shifted`, which leaves the try for a later stall).
  template <class Settle>
  bool AfterCycle(double diff, double near, bool converged, bool shifted, const Settle &settle) {
    if (!count_.Stalled(diff, !(diff < near) || converged) || shifted || settleTried_) return false;
    settleTried_ = true;
    if (!settle()) return false;
    count_.Moved();
    return true;
  }

 private:
  StallCount count_{kNddoStallCycles};
  bool settleTried_ = false;
};

// A closed shell whose highest occupied orbital shares a degenerate level with empty ones (the
// MINDO/3 B12H12 2- at Ih, a gu set split 0.63 / 5.79 eV) wanders likewise, among densities
// that break the symmetry, its energy creeping or rising by 1e-4 to 1e-2 kcal/mol a cycle as
// the extrapolation restarts, for hundreds of cycles. Its solutions are minima of the SCF
// energy: every kClosedStallCycles cycles without convergence the orbitals are taken to the
// minimum by direct minimisation, from which the cycles go on.
class ClosedShellWander {
 public:
  static constexpr int kClosedStallCycles = 100;
  // True when the Pulay extrapolation is to start again (after a descent).
  template <class Descend>
  bool AfterCycle(bool converged, const Descend &descend) {
    if (++cycles_ < kClosedStallCycles) return false;
    cycles_ = 0;
    return !converged && descend();
  }

 private:
  int cycles_ = 0;
};

ScfOutcome CyclesFrom(bool quiet, bool fromDensity, double Ecore, const std::function<bool(double, int)> &leaveEarly) {
  const QuantumInfoRecord &q = QuantumInfo;
  const bool fLog = !quiet && q.PrintLevel <= 9;
  const int method = extra->method;
  const Family family = FamilyOf(method);
  const bool nddo = family == Family::Nddo, zindo = family == Family::Zindo, cindo = family == Family::Cindo;
  const double factor = KcalPerEnergyUnit(method);

  const int T = TotalOrbitals, L = LocalOrbitals;
  const bool uhf = q.nHFMethod == 1;
  const OrbitalMap &orb = *molorb;
  double *const S = s.data();
  double *const G = Ptr(g);
  double *const FA = Ptr(fa), *const FB = Ptr(fb), *const CA = Ptr(ca), *const CB = Ptr(cb);
  double *const PA = Ptr(pa), *const PB = Ptr(pb), *const PT = Ptr(ptot);

  // Set-up of the run.
  // A quiet run at a displaced geometry starts from the converged density of the geometry in hand,
  // also during the first SCF of a task, where the start from the guess would be taken: from the
  // guess it can settle on another of several states of nearly one energy (a broken-symmetry
  // open shell), and a difference between two such states is not a derivative.
  if (quiet || fromDensity)
    ResetDensityHistory(PA, PB, Ptr(paold1), Ptr(paold2), Ptr(pbold1), Ptr(pbold2));
  else
    InitializeDensity(PT, PA, PB, CA, CB, Ptr(paold1), Ptr(paold2), Ptr(pbold1), Ptr(pbold2), T);
  // An unrestricted run with as many alpha as beta electrons (the first of a task) goes in
  // stages. It first converges with equal spins, which is the restricted solution. Then a small
  // spin density is put on and followed for a few plain cycles: where it shrinks, the equal-spin
  // solution is the unrestricted one too, and the spins are made equal again; where it grows,
  // it has found the direction in which the energy falls, and is enlarged along it for the run
  // to converge on the lower solution (which, should it end higher, gives way to the equal-spin
  // one). Starting from unequal spins instead lets the cycles settle near the equal-spin
  // solution, from which a weak instability leads away only over hundreds of cycles, or on a
  // spin-polarised stationary state far above it.
  enum class SpinStage { None, Equal, Probe, Unequal, Done };
  // The state of the converged equal-spin run, kept while the spin density is probed.
  struct Kept {
    std::vector<double> arrays[11];
    std::vector<double> eigenvalues;
    std::vector<int32_t> order;
    double E = 0, Ea = 0, Eb = 0, diff = 0;
  } kept;
  std::vector<double> *const keptArrays[11] = {&pa, &pb,     &ptot,   &ca,      &cb,     &fa,
                                               &fb, &eigena, &eigenb, &seigena, &seigenb};
  SpinStage stage = SpinStage::None;
  constexpr int kProbeCycles = 20;
  int probeLeft = 0, savedAccelerate = 0;
  double Eequal = 0.0, spinBefore = 0.0, spinNow = 0.0;
  if (uhf && NumScfIter == 0 && orb.nOccupiedAlpha == orb.nOccupiedBeta) {
    stage = SpinStage::Equal;
    SetSpinDensity(PA, PB, PT, 0.0, 0);
    std::copy(PA, PA + static_cast<size_t>(T) * L, Ptr(paold1));
    std::copy(PB, PB + static_cast<size_t>(T) * L, Ptr(pbold1));
  }
  PreparePrintContext();
  if (fLog) LogMessage(S, FA, CA, PA, eigena.data(), 0, 0);

  int h = 0, nShiftCycles = 0;
  double Ea = 0, Eb = 0, E = 0, Eold = 99, Eolder = 99, dPa = 1, dPb = 1, diff = 0, diffBefore = 0;
  int fEnergyConverged = 0, fAccelerate = 0, fNearConverged = 0, fDensityTight = 0, fDensityConverged = 0;
  // A displaced run converges further than the job asks: differences of its correction, which
  // moves to first order with the density, are divided by a small step.
  const double limit = quiet ? std::min(q.rConvergence, kDisplacedConvergence) : q.rConvergence;
  const double wideLimit = q.rConvergence * (zindo ? 10.0 : 100.0);
  double shifta = 0, shiftb = 0, tshift = 0, maxsht = 0;
  int fShiftOn = 0;
  StartShiftValues(&shifta, &shiftb, &tshift, &maxsht, &fShiftOn);
  int fDensityReady = std::fabs(shifta) < 0.001;
  PulayState pulayA, pulayB;
  // A displaced NDDO run goes without Pulay acceleration: started from the converged density of
  // a nearby geometry, it needs none, and where the open shell has states of nearly one energy
  // (a broken-symmetry radical) the extrapolation carries it along them, far from the state
  // whose derivative is sought. (The CNDO/INDO/ZINDO runs keep it: their plain cycles, with the
  // density extrapolation, do not reach 1e-10 kcal/mol.)
  const bool pulay = q.fAccelerator == 1 && !(quiet && nddo);
  const bool closedShell = NumClosedShell == NumOpenShell;
  const auto shiftActive = [&] { return std::fabs(shifta) > 1e-10 && fShiftOn; };
  // The stall policies (see GammaOpenShellStall, NddoOpenShellStall, ClosedShellWander).
  const bool mayStall = (cindo || zindo || nddo) && !closedShell && !uhf && pulay;
  const bool closedMayStall = (cindo || nddo) && closedShell && !uhf && pulay;
  GammaOpenShellStall gammaStall;
  NddoOpenShellStall nddoStall;
  ClosedShellWander closedWander;
  bool firstCycleTaken = false;  // see gAfterFirstCycle
  // The cycle that ends a converged run must also leave its density where it found it (see
  // EndingDensityChangeBound). The density in place is held in ptot, which the solves do not read
  // and FormTotalDensity forms again after them, rather than in a copy of the size of the whole
  // density: a restricted run's total density is there already (two electrons per orbital, so
  // its change is halved), an unrestricted run puts each spin's density there before its solve.
  const double densityLimit = EndingDensityChangeBound(limit);
  const size_t slab = static_cast<size_t>(T) * L;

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
      if (h > 1 || NumScfIter > 0 || quiet || fromDensity)  // a displaced or restarted run starts from the density in hand
        gScfSeams.FormFock(F, PT, P, G);
      else
        gScfSeams.GuessFock(Ptr(hdiag), F);
    } else {
      if (h > 1 || NumScfIter > 0 || quiet || fromDensity)  // a displaced or restarted run starts from the density in hand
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
    const bool plain = stage == SpinStage::Probe;  // plain cycles: diagonalisation only
    const bool plainHeld = gammaStall.PulayHeld();  // plain cycles ordered by the stall policy
    if (fAccelerate && pulay && !plain && !plainHeld)
      PulayAccelerator(F, P, errStore, fockStore, ps.e, &ps.slot, &ps.count, &ps.restart, dP, T);
    if (fAccelerate && !fNearConverged && closedShell && !plain) {
      SerialPseudo(F, C, sorted, fockov.data(), fockvo.data(), nOcc);
      *Espin = w;
    } else {
      diagonal(F, C, energies, T, 1);
      if (nddo) OrientDegenerateVectors(C, energies, T, kDegenerateSpread, degeneratePattern);
      bcasteig(w, Espin);
    }
    FormDensity(energies, sorted, C, P, T, nOcc, nDouble, offset);
    if (fLog) LogMessage(S, F, C, P, energies, kind, 0);
    if ((!fNearConverged || plainHeld) && !(fAccelerate && pulay && !plainHeld) && !plain)
      SpeedConvergence(P, old1, old2, cindo ? nShiftCycles : h, dP, T);
  };

  // The energy of a restricted run from that of one spin, Ea, with the open shell's share of the
  // level shift.
  const auto RestrictedEnergy = [&](double Ea) {
    double energy = 2.0 * Ea;
    if (!closedShell && fShiftOn) {
      double open = (NumOpenShell - NumClosedShell) * shifta * 0.25;
      if (!nddo) open /= kEvPerHartree;
      energy += open;
    }
    return energy;
  };

  // Direct minimisation from the orbitals in place (restricted runs): the density, Fock matrix
  // and orbitals of the minimum replace the cycle's, E its energy, and the energies it formed
  // count as cycles. False when it did not converge within the cycles left or within `reach`
  // (method unit) below the energy it started from. With `stationary`, Newton steps to the
  // nearest stationary point instead, within `reach` either side.
  const auto DescendToMinimum = [&](double reach, bool stationary) {
    const size_t N = static_cast<size_t>(T) * L;
    std::vector<double> w(static_cast<size_t>(T), 0.0);
    for (int k = 0; k < orb.nOccupiedAlpha && k < T; ++k)
      w[k] = k < orb.nDoubleAlpha ? 1.0 : 0.5 * orb.rOpenShellOccupancy;
    std::vector<double> P(N), F(N);
    // The density as the cycles hold it: the total in ptot, half of it in pa.
    const auto Place = [&](const double *half) {
      for (size_t k = 0; k < N; ++k) PA[k] = 2.0 * half[k];
      FormTotalDensity(PT, PA, PB, T);
    };
    const auto energy = [&](const double *half, double *Fock) {
      Place(half);
      BuildFock(Fock, PA, PA, 0.0, orb.nOccupiedAlpha, seigena.data(), eigena.data());
      double wE = 0.0;
      FormLocalEnergy(S, Fock, PA, &wE, T);
      return 2.0 * wE;
    };
    const int budget = q.nIterations + 1 - h;
    const double hartree = nddo ? kEvPerHartree : 1.0;
    const DescentOutcome dm =
        stationary ? ConvergeOrbitals(CA, w, T, P.data(), F.data(), budget, hartree, reach, energy)
                   : DescendOrbitals(CA, w, T, P.data(), F.data(), budget, 0.05 * limit / factor, hartree, reach,
                                     energy);
    h += dm.evaluations;
    Place(P.data());
    std::copy(F.begin(), F.end(), FA);
    E = dm.E;
    return dm.converged;
  };
  // The stalled NDDO open shell settled in place (see NddoOpenShellStall); on failure the orbitals,
  // density, Fock matrix and energy are those of the cycle, the energies formed still counted.
  const auto SettleInPlace = [&] {
    const std::vector<double> savedC = ca, savedP = ptot, savedF = fa;
    const double savedE = E;
    const auto restore = [&] {
      std::copy(savedC.begin(), savedC.end(), CA);  // in place: the cycles hold pointers into them
      std::copy(savedF.begin(), savedF.end(), FA);
      std::copy(savedP.begin(), savedP.end(), PA);
      FormTotalDensity(PT, PA, PB, T);
      E = savedE;
    };
    if (DescendToMinimum(NddoOpenShellStall::kSettleReach / factor, false)) return true;
    restore();
    if (DescendToMinimum(NddoOpenShellStall::kSettleReach / factor, true)) return true;
    restore();
    return false;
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
      if (!nddo && stage == SpinStage::None) gScfSeams.PerturbFockAB(FA, FB, h);
    }

    // A rerun may end before the diagonalisation, on the energy of the density in place.
    if (leaveEarly) {
      double wa = 0.0, wb = 0.0;
      FormLocalEnergy(S, FA, PA, &wa, T);
      if (uhf) FormLocalEnergy(S, FB, PB, &wb, T);
      if (leaveEarly(uhf ? wa + wb : RestrictedEnergy(wa), h)) return ScfOutcome{E, Ecore, diff, false, h};
    }
    // A cycle after the energy test was met may end the run: its density change is measured
    // (not while a spin density put on by hand is followed, which ends no run).
    const bool mayEnd = fEnergyConverged && stage != SpinStage::Probe;
    double densityChange = 0.0;
    if (mayEnd && uhf) std::copy(PA, PA + slab, PT);
    Solve(FA, CA, PA, eigena.data(), seigena.data(), Ptr(fppfa), Ptr(focka), pulayA, Ptr(paold1), Ptr(paold2),
          orb.nOccupiedAlpha, orb.nDoubleAlpha, 0, 3, &Ea, &dPa);
    if (mayEnd) densityChange = LargestChange(PA, PT, slab, uhf ? 1.0 : 0.5);
    if (uhf) {
      if (mayEnd) std::copy(PB, PB + slab, PT);
      Solve(FB, CB, PB, eigenb.data(), seigenb.data(), Ptr(fppfb), Ptr(fockb), pulayB, Ptr(pbold1), Ptr(pbold2),
            orb.nOccupiedBeta, orb.nDoubleBeta, T, 4, &Eb, &dPb);
      if (mayEnd) densityChange = std::max(densityChange, LargestChange(PB, PT, slab));
    }
    FormTotalDensity(PT, PA, PB, T);
    if (stage == SpinStage::Probe) {
      if (probeLeft == kProbeCycles / 2) spinBefore = spinNow;
      spinNow = SpinNorm(PA, PB);
    } else if (stage == SpinStage::Unequal) {
      spinBefore = spinNow;
      spinNow = SpinNorm(PA, PB);
    }

    UpdateDensityFlags(dPa, uhf ? dPb : 0.0, &fAccelerate, &fDensityConverged, &fDensityTight, &fDensityReady);

    E = uhf ? Ea + Eb : RestrictedEnergy(Ea);

    // Convergence must hold in the cycle after the one that first reached it, which runs without
    // level shift and with a full diagonalisation: a strong shift can slow the density so much
    // that a single small energy change is a pause, not convergence. When it does not hold, the
    // run goes on (unshifted: the shift stays off once it has been switched off), or, in the last
    // cycle the limit allows, ends unconverged.
    if (fEnergyConverged && !(std::fabs(E - Eold) * factor < limit)) fEnergyConverged = 0;
    if (mayEnd && fEnergyConverged && !(densityChange < densityLimit)) fEnergyConverged = 0;
    const bool limitReached = h > q.nIterations + 1;
    bool leave = (fEnergyConverged || limitReached) && (fNearConverged || !nddo);
    if (stage != SpinStage::None && stage != SpinStage::Done && (!limitReached || stage != SpinStage::Equal)) {
      const auto Restart = [&](SpinStage next) {
        stage = next;
        fEnergyConverged = 0;
        fAccelerate = savedAccelerate;
        pulayA.restart = pulayB.restart = 1;
        leave = false;
      };
      const auto Keep = [&] {
        for (int k = 0; k < 11; ++k) kept.arrays[k] = *keptArrays[k];
        kept.eigenvalues = MAOResults->eigenvalues;
        kept.order = MAOResults->order;
        kept.E = E, kept.Ea = Ea, kept.Eb = Eb, kept.diff = diff;
      };
      // Back to the converged equal-spin run, which ends the run.
      const auto TakeKept = [&] {
        for (int k = 0; k < 11; ++k) std::copy(kept.arrays[k].begin(), kept.arrays[k].end(), keptArrays[k]->begin());
        MAOResults->eigenvalues = kept.eigenvalues;
        MAOResults->order = kept.order;
        E = kept.E, Ea = kept.Ea, Eb = kept.Eb, diff = kept.diff;
        FormTotalDensity(PT, PA, PB, T);
        stage = SpinStage::Done;
        fEnergyConverged = 1;
        leave = true;
      };
      if (stage == SpinStage::Probe) {
        leave = false;
        if (limitReached) {
          TakeKept();  // no cycles left to follow the spin density
        } else if (--probeLeft == 0) {
          if (spinNow > spinBefore) {
            SetSpinDensity(PA, PB, PT, 0.1, 0);
            Restart(SpinStage::Unequal);
            fNearConverged = 0;
          } else {
            TakeKept();
          }
        }
      } else if (leave && stage == SpinStage::Equal) {
        Keep();
        Eequal = E;
        SetSpinDensity(PA, PB, PT, 1e-4, 1);
        spinNow = SpinNorm(PA, PB);
        probeLeft = kProbeCycles;
        savedAccelerate = fAccelerate;
        Restart(SpinStage::Probe);
      } else if (leave && stage == SpinStage::Unequal) {
        if (E < Eequal)
          stage = SpinStage::Done;
        else
          TakeKept();
      }
    }
    if (leave) break;

    diff = std::fabs(E - Eold) * factor;
    if (kComputeNode == 0 && h > 1 && !quiet) StatusMessage(h - 1, diff);
    {
      // A small change is not yet convergence while the changes shrink so slowly that their sum
      // over the cycles to come (at the ratio of the last two) would exceed the limit, nor, once
      // the spins have parted, while the spin density still moves.
      const double ratio = diffBefore > 0.0 ? diff / diffBefore : 0.0;
      const bool settled = diff < 0.1 * limit || (ratio < 1.0 && diff / (1.0 - ratio) < limit);
      const bool spinSettled = stage != SpinStage::Unequal || std::fabs(spinNow - spinBefore) < 1e-5;
      if (diff < limit && settled && spinSettled && kComputeNode == 0) fEnergyConverged = 1;
      diffBefore = diff;
    }
    // Once set, the flag stays set for every family: it switches off the density extrapolation
    // and the pseudo-diagonalisation for the rest of the run.
    if (diff < wideLimit || h >= q.nIterations - 5) fNearConverged = 1;
    // The energy changes count as stalled only once they have come this near (kcal/mol).
    const double stallNear = std::max(wideLimit, GammaOpenShellStall::kStallNear);
    const auto descend = [&] { return !shiftActive() && DescendToMinimum(HUGE_VAL, false); };
    bool restartPulay = false;
    if (closedMayStall) restartPulay = closedWander.AfterCycle(fEnergyConverged != 0, descend);
    if (mayStall && !nddo) restartPulay = gammaStall.AfterCycle(diff, stallNear, fEnergyConverged != 0, descend);
    if (mayStall && nddo)
      restartPulay = nddoStall.AfterCycle(diff, stallNear, fEnergyConverged != 0, shiftActive(), SettleInPlace);
    if (gAfterFirstCycle != AfterFirstCycle::Nothing && !firstCycleTaken && !uhf && !closedShell) {
      firstCycleTaken = true;
      if (gAfterFirstCycle == AfterFirstCycle::Stationary && nddo &&
          DescendToMinimum(kStationaryReach / factor, true))
        restartPulay = true;
      if (gAfterFirstCycle == AfterFirstCycle::Minimum) {
        // The descent has a budget of its own, the cycle limit: the cycles after it get the whole
        // limit too, or a descent of some hundred energies would leave them too few to converge.
        const int cycles = h;
        DescendToMinimum(HUGE_VAL, false);
        h = cycles;
        restartPulay = true;
      }
    }
    if (restartPulay) pulayA.restart = 1;
    Eolder = Eold;
    Eold = E;
  }
  return ScfOutcome{E, Ecore, diff, fEnergyConverged != 0, h};
}
}  // namespace
