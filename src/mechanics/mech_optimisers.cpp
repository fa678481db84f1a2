// Steepest descent, Fletcher-Reeves and Polak-Ribiere on the force field, the position update
// and the optimisers' periodic report.
#include "mechanics/mech_optimisers.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "mechanics/mechanics_results.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/periodic_box.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/line_search.hpp"
#include "semiempirical/motion/motion_common.hpp"

namespace mech {

// The vector is indexed from first, not from the clamped start, so a caller's triples stay matched
// to their atoms even when the range is cut. With first = -2, atom 0 takes the third triple. Fixed
// atoms are skipped but still occupy a triple.
void UpdatePosition(int32_t first, int32_t count, const double *vector, double factor) {
  MolInfo &m = e_molinfo;
  const int32_t begin = std::clamp(first, 0, std::max(m.natoms, 0));
  // The sum is formed in 64 bits so that a large first + count cannot overflow before it is cut.
  // With 10 atoms, first 8 and count 5, end becomes 10. A negative count gives end = begin, an
  // empty range.
  const int32_t end = static_cast<int32_t>(std::clamp<int64_t>(int64_t{first} + count, begin, m.natoms));
  for (int32_t i = begin; i < end; ++i) {
    const size_t a = static_cast<size_t>(i);
    if (m.fixed[a] != 0) continue;
    const double *v = vector + 3 * static_cast<size_t>(i - first);
    m.x[a] += factor * v[0];
    m.y[a] += factor * v[1];
    m.z[a] += factor * v[2];
  }
  // Wrapping waits until the whole range has moved and is skipped for an empty range.
  if (ComputeInfo.fPeriodicBox != 0 && end > begin) PeriodicTranslation(begin, end - begin);
}

void OptimiserReport(int32_t cycle, int32_t points, double energy) {
  // Set before the report test, so the cycle count is current even on cycles that report nothing.
  ComResults.nCycle = cycle;
  if (!ReportDue(cycle, ComputeInfo.nRefreshCycles)) return;
  ComResults.rPotentialEnergy = energy;
  ComResults.rKineticEnergy = 0;
  ComResults.rTotalEnergy = energy;
  ComResults.fFinished = 0;
  ComResults.fConverged = 0;
  ComResults.nPoints = points;
  FillAnswers();
  // The results record is filled by now in either mode; only the sending depends on the mode.
  if (ComputeMode != 0) return;
  SendAnswers();
  SendCoords();
  SendGradients();
}

namespace {

// The force field as seen by the shared line searches: all atoms in atom order, every
// evaluation an EDVal, every move an UpdatePosition of the whole molecule.
class ForceFieldHost final : public LineSearchHost {
 public:
  size_t Components() const override { return 3 * static_cast<size_t>(std::max(e_molinfo.natoms, 0)); }
  const double *Gradient() const override { return gradient.data(); }
  double Energy() const override { return et; }
  double GradientSquared() const override { return dt; }
  // A move changes coordinates only. Energy(), Gradient() and GradientSquared() read globals that
  // keep describing the earlier geometry until Evaluate() runs.
  void Move(const double *v, double factor) override { UpdatePosition(0, e_molinfo.natoms, v, factor); }
  void Evaluate() override { EDVal(); }
  void CycleReport(int cycle, int points, double energy) override { OptimiserReport(cycle, points, energy); }
  // (E + 0.1 FreeAtoms) / (0.05 dt), held to (0, 0.0005]: a zero, negative or undefined estimate
  // takes the largest first step.
  double FirstStepFactor() override {
    // With et = 50, 10 free atoms and dt = 4e6 this is 51 / 200000 = 0.000255, used as it is; with
    // dt = 1e6 it is 0.00102 and is cut to 0.0005. With dt = 0 the quotient is infinite or not a
    // number, and the test then fails into the same 0.0005.
    const double t = (et + 0.1 * FreeAtoms) / (0.05 * dt);
    return t > 0 && t <= 0.0005 ? t : 0.0005;
  }
  void EnergyRising() override { Warning(kEmdMechEnergyRising); }
  void TooManyInterpolations(int count) override {
    FormatTo(debugbuff, sizeof debugbuff, "Optimizer: InterpCount=%ld too many interpolations", long(count));
    WarningPrint(debugbuff);
  }
  void StepTooSmall() override { Warning(kEmdSteepestStepTooSmall); }
  void SearchStopped(SearchStop why, double bound) override {
    // Only this reason uses bound; the other message ignores it.
    if (why == SearchStop::kUnbounded)
      FormatTo(debugbuff, sizeof debugbuff,
               "Optimizer: the energy keeps falling over moves of more than %.0f Angstrom; the energy surface may be "
               "unbounded below. Optimization stopping.",
               bound);
    else
      FormatTo(debugbuff, sizeof debugbuff,
               "Optimizer: the energy or the gradient is not a finite number; optimization stopping at the last "
               "geometry where both were finite.");
    WarningPrint(debugbuff);
  }
};

// dt is a sum of squares over the 3 x FreeAtoms free components, so the RMS limit is squared and
// multiplied by their number instead of taking a root every cycle. A limit of 0.1 with 10 free
// atoms gives 0.3.
double Threshold(double limit) { return 3.0 * FreeAtoms * limit * limit; }

// A molecule whose atoms are all fixed has nothing to optimise: its start geometry is the result,
// converged in the first cycle (that the optimiser reports as `cycles`).
bool NothingToMove(int32_t cycles, int32_t maxCycles) {
  // A cycle limit below 1 is left to the search itself, even with no free atoms, so such a run is
  // not marked converged here.
  if (FreeAtoms > 0 || maxCycles < 1) return false;
  ComResults.fConverged = 1;
  ComResults.nCycle = cycles;
  ComResults.nPoints = cycles;
  return true;
}

// The debug text of a converged steepest descent (debug level exactly 1).
void DebugConverged(int cycle) {
  if (debug != 1) return;
  const TermEnergies &e = e_results;
  char part[256];
  std::string text;
  FormatTo(part, sizeof part, "converged! PointCount=%ld\n", long(cycle));
  text += part;
  FormatTo(part, sizeof part, "et=%lf estr=%lf eben=%lf etor=%lf\n", et, e.rStretch, e.rBend, e.rTorsion);
  text += part;
  // The van der Waals figure includes the 1-4 part, and the ethb field is a constant zero.
  FormatTo(part, sizeof part, "etnb=%lf ethb=%lf etes=%lf\n", e.rVdw + e.rVdw14, 0.0, e.rElectrostatic);
  text += part;
  FormatTo(part, sizeof part, "dt=%lf\n", dt);
  text += part;
  DebugPrint(text.c_str());
}

// Fletcher-Reeves (polak false) and Polak-Ribiere with the constants of the force field.
void ConjugateGradient(double limit, int32_t maxCycles, bool polak) {
  if (NothingToMove(0, maxCycles)) return;
  // energyFloor and estimateFactor repeat the 0.1 per free atom and the 0.05 of FirstStepFactor,
  // and alpha0 its 0.0005 cap; keep them in step when changing one.
  const ConjugateGradientRules rules{.polak = polak,
                                     .threshold = Threshold(limit),
                                     .restartPeriod = polak ? 0 : 3 * FreeAtoms,
                                     .alpha0 = 0.0005,
                                     .energyFloor = -0.1 * FreeAtoms,
                                     .estimateFactor = 0.05,
                                     .slopeTolerance = 0.1,
                                     .decreaseTolerance = 0.05,
                                     .safeguardFraction = 0.01,
                                     .safeguardFrom = 0,
                                     .maxInterpolations = polak ? 6 : 10,
                                     .trialConvergence = false,
                                     .memoryError = kEmdMechTooLarge};
  ForceFieldHost host;
  const ConjugateGradientResult r = ConjugateGradientSearch(host, rules, maxCycles);
  ComResults.fConverged = r.converged ? 1 : 0;
  ComResults.nCycle = r.cycles;
  ComResults.nPoints = r.points;
}

}  // namespace

void SteepestDescent(double limit, int32_t maxCycles) {
  if (NothingToMove(1, maxCycles)) return;
  ForceFieldHost host;
  const SteepestResult r = AdaptiveSteepestDescent(host, Threshold(limit), 1e-12, maxCycles);
  // Every other way of ending leaves the flag at 0.
  ComResults.fConverged = r.end == SteepestEnd::kConverged ? 1 : 0;
  if (r.end == SteepestEnd::kConverged) DebugConverged(r.cycles);
  if (r.end == SteepestEnd::kCycleLimit && debug == 1) DebugEmd(kEmdSteepestCycleLimit);
  ComResults.nCycle = r.cycles;
  // Steepest descent reports its cycle count as the point count too, whereas the
  // conjugate-gradient runs report the two separately.
  ComResults.nPoints = r.cycles;
}

// This variant passes a restart period of 3 x FreeAtoms and up to 10 interpolations; Polak-Ribiere
// passes 0 and 6.
void FletcherReeves(double limit, int32_t maxCycles) { ConjugateGradient(limit, maxCycles, false); }

void PolakRibiere(double limit, int32_t maxCycles) { ConjugateGradient(limit, maxCycles, true); }

}  // namespace mech
