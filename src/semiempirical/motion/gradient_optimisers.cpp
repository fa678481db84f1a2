/*
 * Runs three gradient minimisers by passing a stateless adapter over the SCF globals to line
 * searches shared with other callers. The searches move the atoms and ask for an evaluation
 * through the adapter, then read energy, squared gradient and gradient back from et, dt and
 * gradient. Both searches read these before their first move, so an SCF at the starting geometry
 * must already have run. The outcome goes into ComResults: a converged run gets one more SCF with
 * the final-output flag raised, while a run that ends otherwise only has its last dipole formed.
 */
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/line_search.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/optimisers.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"

namespace {

// The final, fully reported SCF of a converged run.
void FinishConverged() {
  // The flag must be up before RunScf, because this SCF repeats the geometry that has already
  // converged just to have it evaluated as the final one.
  FinalOutput = 1;
  ComResults.fConverged = 1;
  RunScf();
}

// The SCF of the semi-empirical back ends as seen by the shared line searches: the gradient of
// this node's task positions (capping atoms included), moves through NewPosition.
class ScfHost final : public LineSearchHost {
 public:
  size_t Components() const override {
    // The task range is 1-based and inclusive: iatbegin 4 and iatend 6 give 3 atoms and 9
    // components. An empty range gives 0 instead of wrapping round in the unsigned result.
    const int32_t n = task->iatend - task->iatbegin + 1;
    return n > 0 ? 3 * static_cast<size_t>(n) : 0;
  }
  // Skips the positions before this node's range, so iatbegin 4 starts at element 9. Gradient and
  // Components must describe the same range, since the searches read exactly that many values from
  // here.
  const double *Gradient() const override { return gradient.data() + 3 * static_cast<size_t>(task->iatbegin - 1); }
  double Energy() const override { return et; }
  double GradientSquared() const override { return dt; }
  void Move(const double *v, double factor) override { NewPosition(v, factor, 0); }
  void Evaluate() override { RunScf(); }
  void CycleReport(int cycle, int points, double) override { OptimiserCycleReport(cycle, points); }
  void EnergyRising() override {
    if (RingNode == 0) Warning(kEmdEnergyRising);
  }
  void TooManyInterpolations(int count) override {
    if (RingNode != 0) return;
    FormatTo(debugbuff, sizeof debugbuff, "Optimizer: InterpCount=%ld too many interpolations", long(count));
    WarningPrint(debugbuff);
  }
  void StepTooSmall() override {
    if (RingNode == 0) Warning(kEmdStepTooSmall);
  }
  void SearchStopped(SearchStop why, double) override {
    if (RingNode != 0) return;
    if (why == SearchStop::kUnbounded)
      FormatTo(debugbuff, sizeof debugbuff,
               "Optimizer: the energy keeps falling over moves of more than %.0f Angstrom; the energy surface may be "
               "unbounded below. Optimization stopping.",
               kLongestMove);
    else
      FormatTo(debugbuff, sizeof debugbuff,
               "Optimizer: the energy or the gradient is not a finite number; optimization stopping at the last "
               "geometry where both were finite.");
    WarningPrint(debugbuff);
  }
  // The longest move of one line search (one steepest-descent step), in Angstrom.
  static constexpr double kLongestMove = 100.0;
};

// That move in the working length unit: bohr for the CNDO/INDO/ZINDO family.
double LongestMove() { return ScfHost::kLongestMove * (GammaFamily() ? 1.889725985 : 1.0); }

// Fletcher-Reeves (polak false) and Polak-Ribiere share everything but the start step, the
// periodic restart and the conjugation factor.
void ConjugateGradient(double limit, int maxCycles, bool polak) {
  // The threshold is compared with a sum of squares over 3 * SelectedAtoms components, so limit
  // acts as a root-mean-square gradient: 10 atoms and a limit of 0.1 give 0.3. A restartPeriod of
  // 0 turns the periodic restart off. The energy floor is fixed from et at entry and bounds the
  // first trial step of each line search.
  const ConjugateGradientRules rules{.polak = polak,
                                     .threshold = 3.0 * SelectedAtoms * limit * limit,
                                     .restartPeriod = polak ? 0 : 3 * SelectedAtoms,
                                     .alpha0 = polak ? 0.001 : 0.002,
                                     .energyFloor = et - 1000.0,
                                     .estimateFactor = 0.25,
                                     .slopeTolerance = 0.5,
                                     .decreaseTolerance = 0.25,
                                     .safeguardFraction = 0.1,
                                     .safeguardFrom = 1,
                                     .maxInterpolations = 10,
                                     .trialConvergence = true,
                                     .memoryError = kOutOfMemoryEmd,
                                     .maxDisplacement = LongestMove()};
  ScfHost host;
  const ConjugateGradientResult r = ConjugateGradientSearch(host, rules, maxCycles);
  // A trial point can also end the run as converged, so this covers both ways of meeting the
  // gradient test.
  if (r.converged) FinishConverged();
  else {
    ComResults.fConverged = 0;
    FormLastDipole();
  }
  ComResults.nCycle = r.cycles;
  ComResults.nPoints = r.points;
}

}  // namespace

int SteepestDescent(double limit, int maxCycles) {
  ScfHost host;
  // The limit has the same root-mean-square meaning as in ConjugateGradient. The 1e-6 is the
  // shortest step, measured as the length of the whole displacement vector; the search grows it by
  // 1.2 when the energy falls and halves it otherwise.
  const SteepestResult r =
      AdaptiveSteepestDescent(host, SelectedAtoms * limit * 3.0 * limit, 1e-6, maxCycles, LongestMove());
  if (r.end == SteepestEnd::kConverged) FinishConverged();
  else {
    ComResults.fConverged = 0;
    FormLastDipole();
  }
  ComResults.nCycle = r.cycles;
  ComResults.nPoints = r.points;
  return r.cycles;
}

void FletcherReeves(double limit, int maxCycles) { ConjugateGradient(limit, maxCycles, false); }

void PolakRibiere(double limit, int maxCycles) { ConjugateGradient(limit, maxCycles, true); }
