// Eigenvector following in Cartesian coordinates: a minimisation from an empirical Hessian
// updated by BFGS, or a transition-state search from a finite-difference (or kept) Hessian
// updated by Powell's formula and following one mode uphill, each step inside a trust radius
// that follows the ratio of actual to predicted energy change.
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
#include "semiempirical/setup/setup_errors.hpp"

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;
// Smallest overlap with the mode of the last step, and the trust radius below which a lower
// overlap is accepted (working length unit).
constexpr double kMinOverlap = 0.1;
constexpr double kSmallTrust = 0.005;
// Step formations of one cycle (each rejection halves the trust radius, so a sound run needs
// far fewer); beyond them the run ends.
constexpr int kMaxStepAttempts = 64;
// Initial curvature along the rigid translations and rotations when they change the energy
// (kcal/(mol A^2)): modest, so that the first steps along them stay short and the updates learn
// the true curvature.
constexpr double kRigidMotionCurvature = 50.0;

// The Z-matrix and the coordinate arrays end with the run, whichever way it ends.
struct RunArrays {
  ~RunArrays() {
    zmt = {};
    zmtPosition = {};
  }
};

void LogStart(bool ts) {
  const QuantumInfoRecord &q = QuantumInfo;
  if (!ts) {
    if (fLogging)
      LogPrint("The eigenvector-follow algorithm is used for geometry optimization with Cartesian coordinates.");
    return;
  }
  LogPrint(q.fComputeHessian ? "Computing the Hessian is required." : "Using the original Hessian.");
  if (!fLogging) return;
  if (q.fFollowMode) {
    LogPrint("The eigenvector-follow algorithm is used for transition state search with Cartesian coordinates.");
    FormatTo(debugbuff, sizeof debugbuff, "The input mode is %d.", q.nFollowMode);
    LogPrint(debugbuff);
  } else if (q.fComputeHessian) {
    LogPrint("Computing the Hessian using Cartesian coordinates.");
  }
}

void Debug(const char *text) {
  if (debug) DebugPrint(text);
}

}  // namespace

// A minimisation step that lowered the energy by at least a quarter of the quadratic model's
// prediction (the usual acceptance bound of trust-region methods) and not more than twice it is
// kept even when the gradient norm rose: in a curved valley the gradient often grows on the way
// down, and rejecting such steps costs a calculation each and halves the trust radius until the
// run crawls.
bool MinimisationStepHolds(double actual, double ratio) { return actual < 0 && ratio >= 0.25 && ratio <= 2.0; }

void EigenvectorFollowMain(double limit, int maxCycles) {
  szErrorFileGlobal = "efollown";
  const QuantumInfoRecord &q = QuantumInfo;
  const bool ts = ComputeInfo.nCalType == 5;
  const bool hessianOnly = ts && q.fFollowMode == 0;
  RunArrays arrays;

  LogStart(ts);
  if (ts && SelectedAtoms < 2) _Error(kEmdSingleAtomSearch);

  const int freedoms = SetSearchCoordinates();
  // A minimum of an energy that rigid motions change lies at one place and orientation: the
  // minimisation searches them too. (A saddle search keeps them out: it would climb or stall
  // along orientations, such as a dipole held against a field, that are not the reaction.)
  fSearchRigidMotions = !ts && RigidMotionChangesEnergy();
  AllocateOr(zmt, static_cast<size_t>(std::max(SelectedAtoms, 3)), kOutOfMemoryEmd);
  InitialInternal();
  DeterminenFreedoms();
  XYZToInternal();
  nFreedoms = freedoms;
  const int n = TotalCoords;
  int m = nFreedoms;
  const size_t nn = static_cast<size_t>(n) * n;

  // A mode the Hessian does not have stops the search before anything is calculated.
  if (ts && !hessianOnly && (q.nFollowMode > m || q.nFollowMode < 0)) {
    FormatTo(debugbuff, sizeof debugbuff,
             q.nFollowMode < 0 ? "The mode (%d) to be followed must be 0 or a mode of the %d degrees of freedom."
                               : "The mode (%d) to be followed is greater than the degree of freedoms (%d).",
             q.nFollowMode, m);
    StopWithText(kEmdFollowModeRange, debugbuff);
  }

  const double c = 3.0 * SelectedAtoms * limit * limit;
  ComResults.nCycle = 0;
  ComResults.nNegativeEigenvalues = 0;
  RunScf();
  int count = 1;
  if (!ts && dt < c) {
    FinishSearch(true, count);
    return;
  }
  // Nothing to search: no cycle allowed, or no vibrational freedom to move along.
  if ((maxCycles < 1 && !hessianOnly) || m < 1) {
    FinishSearch(false, count);
    return;
  }

  const double unit = GammaFamily() ? kBohrPerAngstrom : 1.0;
  TrustRadius trust{0.2 * unit, (ts ? 0.3 : 0.5) * unit, 0.00001 * unit};

  std::vector<double> H, Hc, b, F, d, g0, prevMode, w0, w1, lastStep;
  for (std::vector<double> *v : {&H, &Hc}) AllocateOr(*v, nn, kOutOfMemoryEmd);
  for (std::vector<double> *v : {&b, &F, &d, &g0, &prevMode, &w0, &w1, &lastStep})
    AllocateOr(*v, static_cast<size_t>(n), kOutOfMemoryEmd);
  AllocateOr(vector, nn, kOutOfMemoryEmd);
  AllocateOr(eigmap, static_cast<size_t>(n), kOutOfMemoryEmd);
  // The state at the start of a transition-state cycle, to take the previous step back.
  std::vector<double> Hs, Vs, bs, Fs, g0s;
  int ms = m;
  if (ts) {
    for (std::vector<double> *v : {&Hs, &Vs}) AllocateOr(*v, nn, kOutOfMemoryEmd);
    for (std::vector<double> *v : {&bs, &Fs, &g0s}) AllocateOr(*v, static_cast<size_t>(n), kOutOfMemoryEmd);
  }

  // Initial Hessian.
  if (!ts) {
    std::vector<double> Fq;
    AllocateOr(Fq, static_cast<size_t>(m) * m, kOutOfMemoryEmd);
    EmpiricalHessian(Fq.data());
    TransformForceConstFromCarToInt(Fq.data(), H.data(), m, n);
    if (fSearchRigidMotions) AddRigidMotionCurvature(H.data(), kRigidMotionCurvature / (unit * unit));
  } else if (q.fComputeHessian) {
    FiniteDifferenceHessian(H);
  } else if (format.size() == nn) {
    H = format;
  } else {
    ErrorPrint("The Hessian doesn't exist.  Please use the Compute/Transition State menu item and try again.");
    ComResults.fConverged = 0;
    ComResults.nPoints = count;
    return;
  }
  if (!AllFinite(H.data(), nn)) {
    StopAtCurrentGeometry("the Hessian");
    FinishSearch(false, count);
    return;
  }
  DebugMatrix("The Initial Hessian.", H.data(), n, n);

  int nNeg = 0, prevNeg = 0, mode = ts ? q.nFollowMode : 0;
  double dNorm = 0, scale = 1, lambda = 0, lambda0 = 0;
  // What the last accepted step left, for taking it back.
  double acceptedDMax = trust.dMax, acceptedDNorm = 0, acceptedE0 = et;
  bool converged = false, decomposed = false;

  for (int k = 1; k <= maxCycles || (hessianOnly && k == 1); ++k) {
    const double *g = gradient.data();
    const double gnorm = VectorNorm(g, static_cast<size_t>(n));
    if (k > 1 && dt < c) {
      converged = true;
      break;
    }
    if (ts) {
      Hs = H;
      Vs = vector;
      bs = b;
      Fs = F;
      g0s = g0;
      ms = m;
      prevNeg = nNeg;
    }
    if (k > 1) UpdateHessian(ts ? 1 : 2, n, g, g0.data(), lastStep.data(), acceptedDNorm, H.data(), w0.data(),
                             w1.data(), k);
    if (!AllFinite(H.data(), nn)) {
      StopAtCurrentGeometry("the Hessian");
      FinishSearch(false, count);
      return;
    }
    double E0 = et;
    const double gnorm0 = gnorm;
    std::copy(g, g + n, g0.begin());

    if (!DecomposeHessian(H, Hc, b, m)) {
      FinishSearch(false, count);
      return;
    }
    decomposed = true;
    if (m < 1) break;  // nothing left to move along
    DebugMatrix("Hessian Matrix.", H.data(), n, n);
    DebugVector("Eigenvalues.", b.data(), n);
    DebugMatrix("Eigenvectors.", vector.data(), n, n);

    if (hessianOnly) {
      if (q.PrintLevel == 9) PrintOutAnalysis(vector.data(), b.data(), eigmap.data());
      PackHessianEigens(n, b.data(), vector.data(), eigmap.data());
      FinishSearch(false, count);
      return;
    }

    nNeg = CountNegativeEigenvalues(b.data(), m);
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "The Hessian has %d negative eigenvalues.", nNeg);
      DebugPrint(debugbuff);
    }
    GradientComponents(vector.data(), b.data(), g, F.data(), n);

    // Form the step, move, calculate; a rejected step is taken back and formed again with a
    // smaller trust radius from the same decomposition.
    bool steppedBack = false;
    double P = 0, A = 0, r = 0;
    for (int attempt = 1;; ++attempt) {
      if (attempt > kMaxStepAttempts) {
        FormatTo(debugbuff, sizeof debugbuff,
                 "No acceptable step was found in %d attempts, the optimization terminates.  The geometry may not "
                 "be completely optimized.",
                 kMaxStepAttempts);
        WarningPrint(debugbuff);
        FinishSearch(false, count);
        return;
      }
      int newMode = mode, reject = 0;
      mode = FormDir(ts ? 1 : 0, mode, n, m, k, &newMode, b.data(), vector.data(), F.data(), prevMode.data(),
                     d.data(), trust.dMax, kMinOverlap, kSmallTrust, 1, 0, &reject, &scale, &dNorm, &lambda,
                     &lambda0);
      if (mode < 0) {  // no step can be formed from this decomposition
        StopWithoutStep();
        FinishSearch(false, count);
        return;
      }
      DebugVector("Direction vector:", d.data(), n);
      if (ts && prevNeg == 1 && nNeg != 1) {
        trust.dMax = std::min(kSmallTrust, std::min(dNorm, trust.dMax) / 2);
        if (debug) {
          FormatTo(debugbuff, sizeof debugbuff, "Hessian Struct: nNeg=%d %d  dMax=%f", prevNeg, nNeg, trust.dMax);
          DebugPrint(debugbuff);
        }
        nNeg = prevNeg;
        continue;
      }
      if (reject) {
        // Back to the start of the previous cycle: its Hessian, decomposition and gradient.
        if (!steppedBack) {
          H = Hs;
          vector = Vs;
          b = bs;
          F = Fs;
          g0 = g0s;
          m = nFreedoms = ms;
          E0 = acceptedE0;
          trust.dMax = acceptedDMax;
          dNorm = acceptedDNorm;
          nNeg = prevNeg;
          TakeStepBack(lastStep.data());
          steppedBack = true;
        }
        if (!HalveTrustRadius(dNorm, trust)) {
          FinishSearch(false, count);
          return;
        }
        continue;
      }
      const int followed = ts ? std::max(mode - 1, 0) : -1;
      if (debug) {
        FormatTo(debugbuff, sizeof debugbuff, "iMode=%d nMode=%d nFreedoms=%d lamda=%f lamda0=%f dt=%f dN=%f",
                 followed, mode, m, lambda, lambda0, dt, dNorm);
        DebugPrint(debugbuff);
      }
      P = PredictedChange(F.data(), b.data(), m, followed, lambda, lambda0, scale, 0.01, false, true);
      if (!StepAndCalculate(d.data(), k, nNeg, count, true)) return;
      const double gnorm1 = VectorNorm(gradient.data(), static_cast<size_t>(n));
      A = et - E0;
      r = ChangeRatio(A, P);
      if (debug) {
        FormatTo(debugbuff, sizeof debugbuff, "Energy changes: Actual (%10.3f), Predicted (%10.3f), Ratio (%10.5f)",
                 A, P, r);
        DebugPrint(debugbuff);
      }

      // A calculation without finite results is a step too far, like one that raises the energy.
      bool rejected = !std::isfinite(et) || !std::isfinite(dt) || !std::isfinite(gnorm1);
      const double halved = std::min(dNorm, trust.dMax) / 2;
      if (!rejected && !ts && et > E0) {
        rejected = true;
        FormatTo(debugbuff, sizeof debugbuff, "Energy raises %10.4f, then rejecting step and reducing dMax to %7.4f.",
                 et, halved);
        Debug(debugbuff);
      } else if (!rejected && !ts && gnorm1 > gnorm0 && !MinimisationStepHolds(A, r)) {
        rejected = true;
        FormatTo(debugbuff, sizeof debugbuff,
                 "Gradient norm raises %10.4f, then rejecting step and reducing dMax to %7.4f.", gnorm1, halved);
        Debug(debugbuff);
      } else if (!rejected && ts && (r < 0.0 || r > 4.0 || std::isnan(r)) &&
                 (std::fabs(P) > 0.02 || std::fabs(A) > 0.02)) {
        rejected = true;
        FormatTo(debugbuff, sizeof debugbuff, "Unacceptable fRatio, rejecting step and reducing dMax to %7.4f",
                 halved);
        Debug(debugbuff);
      }
      if (!rejected) break;
      TakeStepBack(d.data());
      if (!HalveTrustRadius(dNorm, trust)) {
        FinishSearch(false, count);
        return;
      }
    }

    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Stepsize used is %9.5f", dNorm);
      DebugPrint(debugbuff);
      DebugVector("", d.data(), n);
    }
    lastStep = d;
    acceptedDMax = trust.dMax;
    acceptedDNorm = dNorm;
    acceptedE0 = E0;
    UpdateTrustRadius(ts, r, P, A, gnorm0, dNorm, trust);
  }

  if (decomposed) {
    if (q.PrintLevel == 9) PrintOutAnalysis(vector.data(), b.data(), eigmap.data());
    if (debug) PackHessianEigens(n, b.data(), vector.data(), eigmap.data());
  }
  FinishSearch(converged, count);
}
