/*
 * Turns the progress of an SCF into status lines and matrix print-outs. Neither function computes
 * anything: each chooses a form from global settings (calculation type, print level) and reads the
 * shared results record, so the caller must have brought that record up to date first.
 */
#include "semiempirical/scf/scf_report.hpp"

#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

const char *YesNo(int f) { return f ? "YES" : "NO"; }

// Whether an optimiser's cycle is reported: every refresh period, and once converged. A refresh
// period of 0 reports only the converged cycle.
bool RefreshCycle() {
  const int period = ComputeInfo.nRefreshCycles;
  // The test period > 0 comes first because a modulo by zero is undefined. With a period of 5,
  // cycles 0, 5 and 10 are reported.
  return ComResults.fConverged || (period > 0 && ComResults.nCycle % period == 0);
}

}  // namespace

void StatusMessage(int iteration, double diff) {
  const ComResultsRecord &r = ComResults;
  switch (ComputeInfo.nCalType) {
    case 0:
      Status(0x2010, iteration, diff);
      break;
    case 1:
      if (!RefreshCycle()) break;
      // Optimizer 5 takes its energy from ConjDirEnergy, and its line carries no RMS gradient.
      if (ComputeInfo.nOptimizer != 5)
        Status(0x2011, TheEnergyKCal, r.rRmsGradient, YesNo(r.fConverged), r.nCycle, r.nPoints, iteration, diff);
      else
        Status(0x2016, ConjDirEnergy, YesNo(r.fConverged), r.nCycle, r.nPoints, iteration, diff);
      break;
    case 2:
    case 7:
      // The time passes through float, so it is rounded to single precision, about seven
      // significant digits.
      Status(0x2012, static_cast<double>(static_cast<float>(r.rTime)), r.rTotalEnergy, r.rTemperature, iteration,
             diff);
      break;
    case 4:
      if (NumScfIter == 0) Status(0x2010, iteration, diff);
      break;
    case 5:
      if (QuantumInfo.fComputeHessian != 0 && QuantumInfo.fFollowMode == 0) {
        if (NumScfIter == 0) Status(0x2010, iteration, diff);
        break;
      }
      // Type 5 without a Hessian, or with mode following on, reports in the same form as type 6.
      [[fallthrough]];
    case 6:
      // Cycle 0 needs its own test, since 0 % period is 0 and RefreshCycle would let it through.
      if (r.nCycle != 0 && RefreshCycle())
        Status(0x2014, r.rBindingEnergy, r.rRmsGradient, r.nNegativeEigenvalues, YesNo(r.fConverged), r.nCycle,
               r.nPoints, iteration, diff);
      break;
    case 8:
      Status(0x2015, static_cast<double>(static_cast<float>(r.rTime)), r.rTotalEnergy, r.rTemperature, iteration,
             diff);
      break;
    default:
      break;
  }
}

void LogMessage(const double *H, const double *F, const double *C, const double *P, const double *energies, int kind,
                int final) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  const int level = QuantumInfo.PrintLevel;
  auto PH = [&](const double *m, int k) { PrintHaFoDeMatrix(m, T, L, k); };
  auto PC = [&](int k) { PrintCoeffiMatrix(C, energies, T, L, k); };
  if (kind == 0 || kind == 1 || kind == 2) {
    if (level == 4) PH(kind == 0 ? H : F, kind);
    return;
  }
  if (kind != 3 && kind != 4) return;
  const bool alpha = kind == 3;
  // Calls inside the loop print at level 4 only, for both spins.
  if (!final) {
    if (level == 4) {
      PC(alpha ? 1 : 2);
      PH(P, kind);
    }
    return;
  }
  // After the loop: by print level, coefficients (header kind k: natural orbitals after a
  // microstate CI) and the density; levels 4 and 8 print the alpha block only.
  const bool natural = QuantumInfo.nCIMethod == 2;
  // k is 1 only for alpha orbitals without microstate CI; kind 3 with nCIMethod 2 gives 2, as does
  // kind 4.
  const int k = alpha && !natural ? 1 : 2;
  bool coefficients = false, density = false;
  switch (level) {
    case 1: coefficients = true; break;
    case 2: density = true; break;
    case 3: coefficients = density = true; break;
    // The calls inside the loop already print at this level, so the final call adds only the alpha
    // block when the orbitals are natural ones.
    case 4: coefficients = density = alpha && natural; break;
    case 8: coefficients = density = alpha; break;
    case 9: coefficients = density = FinalOutput != 0; break;
    default: break;
  }
  if (coefficients) PC(k);
  if (density) PH(P, kind);
}
