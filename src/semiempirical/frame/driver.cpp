#include "semiempirical/frame/driver.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/plot_seam.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/results_state.hpp"

namespace {

// The step in the slot, or the fatal error that says this build lacks it.
template <class F>
F Step(F slot, const char *name) {
  if (!slot) _Error(kEmdStepUnavailable, name);
  return slot;
}

// The convergence limit of the optimisers and searches: a negative one would act as its
// magnitude and a non-finite one never (or always) holds, so neither starts a run.
void CheckGradientLimit(double limit) {
  if (std::isfinite(limit) && limit >= 0) return;
  FormatTo(debugbuff, sizeof debugbuff,
           "The RMS gradient limit (%g) is not a finite number of 0 or more; the optimization cannot start.", limit);
  ErrorPrint(debugbuff);
  SetErrorMessage(0);
  _Error(kEmdGradientLimit);
}

void Setup() { Step(gComputeSeam.maincalc, "molecule set-up")(); }

// The plot planes the settings ask for, after the results of an interactive job.
void SendPlot() {
  if (QuantumInfo.fGraph != 0) Step(gSendGraphSeam, "plot planes")();
}
void Scf() { Step(gComputeSeam.scfiter, "SCF calculation")(); }

// The optimiser of nOptimizer; kinds 3 and above 5 run nothing.
void Optimise(int kind, double limit, int cycles) {
  const ComputeSeam &c = gComputeSeam;
  switch (kind) {
    case 0:
      Scf();
      Step(c.SteepestDescent, "steepest-descent optimiser")(limit, cycles);
      break;
    case 1:
      Scf();
      Step(c.FletcherReeves, "Fletcher-Reeves optimiser")(limit, cycles);
      break;
    case 2:
      Scf();
      Step(c.PolakRibiere, "Polak-Ribiere optimiser")(limit, cycles);
      break;
    case 4:
      Step(c.EigenvectorFollowMain, "eigenvector-following optimiser")(limit, cycles);
      break;
    case 5:
      Scf();
      Step(c.ConjugateDirection, "conjugate-direction optimiser")(limit, cycles);
      break;
    default:
      break;
  }
}

// The reports of a finished optimisation or synchronous transit.
void SendGeometryReport() {
  SendAnswers();
  SendCoords();
  SendCharges();
  SendSpins();
  SendGradients();
  SendOrbitalInfo();
}

void RunJob() {
  const ComputeInfoRecord &ci = ComputeInfo;
  const QuantumInfoRecord &qi = QuantumInfo;
  const ComputeSeam &c = gComputeSeam;
  const bool interactive = ComputeMode == 0;
  const double limit = ci.rRmsGradientLimit;
  // The cycle loops count up to the limit; one below the largest int keeps that count defined.
  const int cycles = std::min(ci.nMaxCycles, INT_MAX - 1);
  if (ci.nCalType == 1 || ci.nCalType == 5 || ci.nCalType == 6) CheckGradientLimit(limit);

  switch (ci.nCalType) {
    case 0:  // single point
      Setup();
      Scf();
      if (interactive) {
        SendAnswers();
        SendCharges();
        SendSpins();
        SendGradients();
        SendOrbitalInfo();
        SendUVSpectrum();
        SendPlot();
      } else {
        DoExport();
      }
      break;

    case 1:  // optimisation
      Setup();
      Optimise(ci.nOptimizer, limit, cycles);
      ComResults.fFinished = 1;
      if (interactive) {
        SendGeometryReport();
        SendPlot();
      } else {
        DoExport();
      }
      break;

    case 2:  // molecular dynamics; it sends its own reports
      Setup();
      if (ci.nMDKind >= 0 && ci.nMDKind <= 2) {
        Step(c.Verlet, "molecular dynamics")();
        SendOrbitalInfo();
      }
      break;

    case 4: {  // vibrational analysis
      const bool recalculate = qi.fRecalculate != 0;
      if (recalculate) {
        Setup();
        Scf();
      }
      // A force matrix is kept only from an earlier calculation of the same process, and a
      // process runs one job: without recalculation there is none.
      if (!c.VibrationAnalysis && !recalculate) _Error(kEmdNoForceMatrix);
      Step(c.VibrationAnalysis, "vibrational analysis")();
      if (interactive) {
        if (recalculate) {
          SendAnswers();
          SendCharges();
          SendSpins();
          SendGradients();
          SendOrbitalInfo();
        }
        SendIRSpectrum();
      } else {
        DoExport();
      }
      break;
    }

    case 5: {  // transition-state search
      Setup();
      Step(c.EigenvectorFollowMain, "transition-state search")(limit, cycles);
      ComResults.fFinished = 1;
      const bool hessian = qi.fComputeHessian != 0, follow = qi.fFollowMode != 0;
      if (interactive || hessian) SendAnswers();
      if (follow) {
        if (interactive) SendCoords();
        else DoExport();
      }
      if (interactive || hessian) {
        SendCharges();
        SendSpins();
        SendGradients();
        SendOrbitalInfo();
      }
      if (hessian && !follow) SendIRSpectrum();
      if (!interactive && hessian) fSkipBatchTermination = 1;
      break;
    }

    case 6:  // synchronous transit
      Setup();
      Step(c.SynchTransitEigenvectorFollow, "synchronous-transit search")(limit, cycles);
      ComResults.fFinished = 1;
      if (interactive) SendGeometryReport();
      else DoExport();
      break;

    case 7:  // Langevin dynamics
      Setup();
      Step(c.Langevin, "Langevin dynamics")();
      SendOrbitalInfo();
      break;

    case 8:  // Monte Carlo
      Setup();
      Step(c.MonteCarlo, "Monte Carlo run")();
      SendOrbitalInfo();
      break;

    default:  // 3 and unknown types: nothing
      break;
  }
}

}  // namespace

void OrloNDO() { RunInErrorFrame("orlondo", __LINE__, RunJob); }
