// The line-search optimisers every back end shares: steepest descent with an adaptive step, and
// the conjugate-gradient methods of Fletcher-Reeves and Polak-Ribiere, whose line search first
// brackets the minimum with the energy and the directional derivative and then closes in by
// cubic interpolation. A back end supplies its evaluations, moves, reports and warnings through
// a LineSearchHost and the constants in which the back ends differ through a rules record.
#pragma once
#include <cstddef>
#include <cstdint>

// Why a run stopped on its own: the energy kept falling beyond the longest move allowed (a
// surface without a bottom along the search), or an evaluation gave an energy or gradient that
// is not a finite number (the atoms are then back at the last finite point, evaluated again).
enum class SearchStop { kNone, kUnbounded, kNonFinite };

class LineSearchHost {
 public:
  virtual ~LineSearchHost() = default;
  // Length of the gradient and of the direction vectors (3 per atom of the layout moved).
  virtual size_t Components() const = 0;
  // The gradient of the last evaluation, Components() values.
  virtual const double *Gradient() const = 0;
  // Energy and sum of squared gradient components of the last evaluation.
  virtual double Energy() const = 0;
  virtual double GradientSquared() const = 0;
  // Moves the atoms by factor x v (Components() values in the layout of the gradient).
  virtual void Move(const double *v, double factor) = 0;
  // Energy and gradient at the current geometry.
  virtual void Evaluate() = 0;
  // End of cycle `cycle` after `points` evaluations: the counters and, when the refresh period
  // asks for it, the intermediate report; energy is that of the cycle's last point.
  virtual void CycleReport(int cycle, int points, double energy) = 0;
  // Steepest descent: the first step as a multiple of the gradient (a positive number).
  virtual double FirstStepFactor() { return 0.002; }
  // Warnings: the energy rose over a conjugate-gradient cycle; a line search gave up after
  // `count` interpolations; the steepest-descent step fell below its floor.
  virtual void EnergyRising() = 0;
  virtual void TooManyInterpolations(int count) = 0;
  virtual void StepTooSmall() = 0;
  // The run stops for `why`; `bound` is the longest move allowed, in the coordinates' unit.
  virtual void SearchStopped(SearchStop why, double bound) {
    (void)why;
    (void)bound;
  }
};

// Whether a gradient whose squared norm is g2 meets the threshold: strictly below it, or exactly
// zero (a zero gradient is a minimum also with a limit of 0, and has no direction to follow).
bool GradientConverged(double g2, double threshold);

enum class SteepestEnd { kConverged, kStepTooSmall, kCycleLimit, kUnbounded, kNonFinite };
struct SteepestResult {
  int cycles = 0;  // the cycle count the run reports (0 when maxCycles is 0 or less)
  int points = 0;  // the point count it reports: the cycles, and the evaluation after a step back
  SteepestEnd end = SteepestEnd::kCycleLimit;
};

// Steepest descent with an adaptive step from the evaluated start geometry: cycle i first tests
// the gradient against threshold; the first move is -FirstStepFactor() x gradient and later
// moves have length s against the gradient, s growing by 1.2 after a fall in energy and halving
// otherwise; the run stops when s falls below minStep. One evaluation per cycle. The run also
// stops when the energy falls while s has grown beyond maxStep (any coordinate unit), and at an
// evaluation that is not finite, after stepping back to the point before it.
SteepestResult AdaptiveSteepestDescent(LineSearchHost &host, double threshold, double minStep, int maxCycles,
                                       double maxStep = 100.0);

// The constants of a conjugate-gradient run.
struct ConjugateGradientRules {
  bool polak = false;             // Polak-Ribiere conjugation factor, else Fletcher-Reeves
  double threshold = 0;           // converged when the squared gradient is below it
  int restartPeriod = 0;          // restart along -g at every cycle i with i mod period = 1; 0: never
  double alpha0 = 0;              // start value of the step factor
  double energyFloor = 0;         // energy floor of the step estimate
  double estimateFactor = 0;      // S = (floor - E) / (estimateFactor x D0)
  double slopeTolerance = 0;      // an interpolated point is accepted when |D| <= this x |D0|
  double decreaseTolerance = 0;   // ... and E <= E0 + this x s x D0
  double safeguardFraction = 0;   // interpolated targets stay this fraction of the bracket inside it
  int safeguardFrom = 0;          // from this trial point on (0 the first)
  int maxInterpolations = 10;     // trial points before the line search gives up
  bool trialConvergence = false;  // a trial point with a squared gradient below 1e-4 x threshold ends the run
  uint32_t memoryError = 0;       // fatal error of a direction buffer that cannot be allocated
  double maxDisplacement = 100.0; // longest move of any coordinate within one line search
};
struct ConjugateGradientResult {
  bool converged = false;
  SearchStop stop = SearchStop::kNone;  // the run stopped on its own (not converged)
  int cycles = 0;  // complete cycles (the cycle in progress at convergence does not count)
  int points = 0;  // evaluations, counting the one at the start geometry
};

ConjugateGradientResult ConjugateGradientSearch(LineSearchHost &host, const ConjugateGradientRules &rules,
                                                int maxCycles);
