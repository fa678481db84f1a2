// Synchronous transit: a transition-state search between a reactant and a product geometry. A
// tangent to the path, linear between the two or quadratic through them and the current
// geometry, picks the Hessian mode to climb along; after a few climbing steps along that mode
// alone the search takes partitioned rational-function steps inside a trust radius, from a
// finite-difference Hessian at the first cycle and every 200th, Powell-updated between.
#include <algorithm>
#include <cmath>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/search_common.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

constexpr double kAngstromPerBohr = 0.52917725;
constexpr double kBohrPerAngstrom = 1.889725985;
// Cycles that climb along the tangent's mode; from cycle 3 a climbing step of at most this
// length (working length unit) already hands over to eigenvector following.
constexpr int kClimbingCycles = 4;
constexpr double kShortClimb = 0.05;
// The Hessian is calculated anew at cycle 1 and at every multiple of this.
constexpr int kHessianPeriod = 200;
// A step shorter than this (working length unit) changes the gradient by less than the SCF's
// own noise: it teaches the Hessian update nothing, and a climbing step this short means the
// geometry is already at the top along the climbed mode.
constexpr double kNegligibleStep = 1e-4;

// The reactant, product and current geometries end with the run, whichever way it ends.
struct TransitArrays {
  std::vector<double> geoX;
  ~TransitArrays() {
    geoR = {};
    geoP = {};
  }
};

// Coordinates of the task positions, x, y, z each, from an array of all atoms in atom order,
// multiplied by factor.
void PackTaskGeometry(const std::vector<double> &perAtom, double factor, std::vector<double> &out) {
  out.resize(3 * static_cast<size_t>(SelectedAtoms));
  for (int32_t p = 0; p < SelectedAtoms; ++p) {
    const size_t a = static_cast<size_t>(task->indexreal[static_cast<size_t>(p)] - 1);
    for (int c = 0; c < 3; ++c) out[3 * static_cast<size_t>(p) + c] = perAtom[3 * a + c] * factor;
  }
}

void DebugGeometry(const char *title, const std::vector<double> &x) {
  if (!debug) return;
  DebugPrint(title);
  for (int32_t p = 0; p < SelectedAtoms; ++p) {
    const int32_t number = task->indexreal[static_cast<size_t>(p)];
    if (atom[static_cast<size_t>(number - 1)].atnum < 1) continue;
    const double *v = &x[3 * static_cast<size_t>(p)];
    FormatTo(debugbuff, sizeof debugbuff, " %3d:  %12.7f  %12.7f  %12.7f", number, v[0], v[1], v[2]);
    DebugPrint(debugbuff);
  }
}

}  // namespace

void SynchTransitEigenvectorFollow(double limit, int maxCycles) {
  szErrorFileGlobal = "synctran";
  const QuantumInfoRecord &q = QuantumInfo;
  TransitArrays arrays;

  // The two geometries come from the front end: every atom, finite, both.
  const size_t atomCoords = 3 * static_cast<size_t>(std::max(natoms, 0));
  for (const std::vector<double> *geo : {&geoR, &geoP})
    if (atomCoords == 0 || geo->size() != atomCoords || !AllFinite(geo->data(), atomCoords)) {
      FormatTo(debugbuff, sizeof debugbuff,
               "The reactant and product geometries must each hold the %d coordinates of the %d atoms as finite "
               "numbers; the synchronous transit cannot start.",
               3 * natoms, natoms);
      StopWithText(kEmdTransitGeometry, debugbuff);
    }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "nMode = %d", q.nFollowMode);
    DebugPrint(debugbuff);
  }

  const double c = 3.0 * SelectedAtoms * limit * limit;
  if (SelectedAtoms < 2) _Error(kEmdSingleAtomSearch);
  if (SelectedAtoms != natoms)
    StopWithText(kEmdTransitSelection,
                 "Sorry, mixed model isn't available for searching transition states; please select all the atoms or "
                 "deselect the current selection and try again.");

  // Reactant and product in the working length unit and the task order of the current geometry.
  const double toWorking = GammaFamily() ? kBohrPerAngstrom : 1.0;
  std::vector<double> R, P;
  PackTaskGeometry(geoR, toWorking, R);
  PackTaskGeometry(geoP, toWorking, P);
  PackTaskGeometry(datom, 1.0, arrays.geoX);
  DebugGeometry("Coordinates of X.", arrays.geoX);
  DebugGeometry("Coordinates of R.", R);
  DebugGeometry("Coordinates of P.", P);

  if (fLogging) {
    const char *text = "The Synchronous Transit algorithm is used for transition state search with Cartesian coordinates.";
    if (q.nFollowMode == 0)
      text = "The Linear Synchronous Transit algorithm is used for transition state search with Cartesian coordinates.";
    else if (q.nFollowMode == 1)
      text =
          "The Quadratic Synchronous Transit algorithm is used for transition state search with Cartesian coordinates.";
    LogPrint(text);
  }

  nFreedoms = SetSearchCoordinates();
  const int n = TotalCoords;
  int m = nFreedoms;
  const size_t nn = static_cast<size_t>(n) * n;
  ComResults.nCycle = 0;
  ComResults.nNegativeEigenvalues = 0;
  RunScf();
  int count = 1;
  if (maxCycles < 1 || m < 1) {
    FinishSearch(false, count);
    return;
  }

  const double unit = GammaFamily() ? 1.0 : kAngstromPerBohr;
  TrustRadius trust{0.3 * unit, 0.3 * unit, 0.00001 * unit};

  std::vector<double> t, d, F, b, H, Hc, g0, w0, w1;
  for (std::vector<double> *v : {&H, &Hc}) AllocateOr(*v, nn, kOutOfMemoryEmd);
  for (std::vector<double> *v : {&t, &d, &F, &b, &g0, &w0, &w1}) AllocateOr(*v, static_cast<size_t>(n), kOutOfMemoryEmd);
  AllocateOr(vector, nn, kOutOfMemoryEmd);
  AllocateOr(eigmap, static_cast<size_t>(n), kOutOfMemoryEmd);

  // Cycles run and cycles without a tangent: the search goes on without one, and says so with
  // its results, so that the error texts of those cycles do not pass for a failed search.
  int cycles = 0, untangled = 0;
  const auto finish = [&](bool done) {
    if (untangled > 0) Warning(kEmdTransitWithoutTangent, untangled, cycles);
    FinishSearch(done, count);
  };
  int nNeg = 0;
  double dNorm = 0, scale = 1, lambda = 0, lambda0 = 0;
  bool converged = false;
  // Whether the step of the last cycle (in d, dNorm long) was taken and long enough to update
  // the Hessian from.
  bool stepTaken = false;

  for (int k = 1; k <= maxCycles; ++k) {
    const double *g = gradient.data();
    const double gnorm = VectorNorm(g, static_cast<size_t>(n));
    if (k > 1 && dt < c) {
      converged = true;
      break;
    }
    cycles = k;

    // Hessian, its decomposition and the mode along the path.
    if (k == 1 || k % kHessianPeriod == 0) {
      if (k == 1) format = {};
      FiniteDifferenceHessian(H);
    } else if (stepTaken) {
      UpdateHessian(1, n, g, g0.data(), d.data(), dNorm, H.data(), w0.data(), w1.data(), k);
    }
    stepTaken = false;
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Hessian Matrix at Cycle %d.", k);
      DebugMatrix(debugbuff, H.data(), n, n);
    }
    if (!AllFinite(H.data(), nn)) {
      StopAtCurrentGeometry("the Hessian");
      finish(false);
      return;
    }
    const double E0 = et;
    std::copy(g, g + n, g0.begin());
    if (!DecomposeHessian(H, Hc, b, m)) {
      finish(false);
      return;
    }
    if (m < 1) break;  // nothing left to move along
    nNeg = CountNegativeEigenvalues(b.data(), m);
    DebugVector("Eigenvalues.", b.data(), n);
    DebugMatrix("Eigenvectors.", vector.data(), n, n);
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "The Hessian has %d negative eigenvalues.", nNeg);
      DebugPrint(debugbuff);
    }

    if (q.nFollowMode == 0) {
      if (!LSTTandgentVector(R.data(), P.data(), t.data(), n)) {
        ErrorPrint("Error in forming LST tangent vector.");
        ++untangled;
      }
    } else {
      PackTaskGeometry(datom, 1.0, arrays.geoX);
      if (!QSTTandgentVector(R.data(), P.data(), arrays.geoX.data(), t.data(), n)) {
        ErrorPrint("Error in forming QST tangent vector.");
        ++untangled;
      }
    }
    const int it = std::clamp(FindEigenModeToFollow(t.data(), vector.data(), m, n) - 1, 0, m - 1);

    // Climbing along the mode alone for the first cycles, until its step is short.
    bool ef = k > kClimbingCycles;
    if (!ef) {
      if (!FormClimbDir(vector.data() + static_cast<size_t>(it) * n, g, d.data(), b[static_cast<size_t>(it)],
                        trust.dMax, &dNorm, n)) {
        ErrorPrint("Error in forming the direction vector of climbing the hill.");
        // No climbing step exists: eigenvector following takes over at once (below).
        std::fill(d.begin(), d.end(), 0.0);
        dNorm = 0;
      }
      if (k >= 3 && dNorm <= kShortClimb) ef = true;
      // Started at the top along the climbed mode (at a saddle of the path, where the gradient
      // along the mode vanishes): climbing would not move, and an update from such a step would
      // divide the gradient's noise by its length. Eigenvector following starts at once.
      if (dNorm < kNegligibleStep) ef = true;
    }
    if (!ef) {
      if (!StepAndCalculate(d.data(), k, nNeg, count, false)) return;
      stepTaken = dNorm >= kNegligibleStep;
      continue;
    }

    GradientComponents(vector.data(), b.data(), g, F.data(), n);
    double Pe = 0, A = 0, r = 0;
    for (;;) {
      if (!FormSynchTransitDir(it, b.data(), vector.data(), F.data(), d.data(), m, n, 0, 0, trust.dMax, &scale,
                               &dNorm, &lambda, &lambda0)) {
        StopWithoutStep();
        finish(false);
        return;
      }
      if (!StepAndCalculate(d.data(), k, nNeg, count, false)) return;
      Pe = PredictedChange(F.data(), b.data(), m, it, lambda, lambda0, scale, 1e-6, true, false);
      A = et - E0;
      r = ChangeRatio(A, Pe);
      if (debug) {
        FormatTo(debugbuff, sizeof debugbuff,
                 "Mode=%2d P_e=%10.5f A_e=%10.5f Ratio=%10.4f Scale=%10.5f La0=%10.5f La=%10.5f", it, Pe, A, r, scale,
                 lambda0, lambda);
        DebugPrint(debugbuff);
        DebugVector("", F.data(), n);
        DebugVector("", b.data(), n);
      }
      // A calculation without finite results is refused like a step whose ratio is off.
      const bool finite = std::isfinite(et) && std::isfinite(dt);
      if (finite && ((r >= 0.0 && r <= 10.0) || (std::fabs(Pe) <= 0.02 && std::fabs(A) <= 0.02))) break;
      TakeStepBack(d.data());
      // Each retry halves the trust radius, so the retries end.
      if (!HalveTrustRadius(dNorm, trust)) {
        finish(false);
        return;
      }
    }
    stepTaken = dNorm >= kNegligibleStep;
    UpdateTrustRadius(true, r, Pe, A, gnorm, dNorm, trust);
  }

  if (q.PrintLevel == 9) PrintOutAnalysis(vector.data(), b.data(), eigmap.data());
  if (debug) PackHessianEigens(n, b.data(), vector.data(), eigmap.data());
  finish(converged);
}
