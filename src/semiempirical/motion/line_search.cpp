#include "semiempirical/motion/line_search.hpp"

#include <cmath>
#include <vector>

#include "semiempirical/frame/recv_common.hpp"

bool GradientConverged(double g2, double threshold) { return g2 < threshold || g2 == 0; }

namespace {

bool FiniteEvaluation(const LineSearchHost &host) {
  return std::isfinite(host.Energy()) && std::isfinite(host.GradientSquared());
}

}  // namespace

SteepestResult AdaptiveSteepestDescent(LineSearchHost &host, double threshold, double minStep, int maxCycles,
                                       double maxStep) {
  SteepestResult r;
  auto Stop = [&](SteepestEnd end, SearchStop why) {
    host.SearchStopped(why, maxStep);
    r.end = end;
    r.points += r.cycles;
    return r;
  };
  if (maxCycles > 0 && !FiniteEvaluation(host)) return Stop(SteepestEnd::kNonFinite, SearchStop::kNonFinite);
  const size_t n = host.Components();
  std::vector<double> move(n);
  double ePrev = host.Energy(), s = 0;
  // A 64-bit counter, so that a cycle limit of INT_MAX still ends the loop.
  for (long long i = 1; i <= maxCycles; ++i) {
    r.cycles = static_cast<int>(i);
    const double g2 = host.GradientSquared(), g = std::sqrt(g2);
    if (GradientConverged(g2, threshold)) {
      r.end = SteepestEnd::kConverged;
      r.points = r.cycles;
      return r;
    }
    double factor;
    if (i == 1) {
      const double t = host.FirstStepFactor();
      factor = -t;
      s = t * g;
    } else {
      factor = -s / g;
    }
    const double *gradient = host.Gradient();
    move.assign(gradient, gradient + n);
    host.Move(move.data(), factor);
    host.Evaluate();
    if (!FiniteEvaluation(host)) {
      host.Move(move.data(), -factor);
      host.Evaluate();
      r.points = 1;
      return Stop(SteepestEnd::kNonFinite, SearchStop::kNonFinite);
    }
    const double E = host.Energy();
    host.CycleReport(r.cycles, r.cycles, E);
    s *= E < ePrev ? 1.2 : 0.5;
    // Also a step that is not a number ends the run.
    if (!(s >= minStep)) {
      host.StepTooSmall();
      r.end = SteepestEnd::kStepTooSmall;
      r.points = r.cycles;
      return r;
    }
    // Steps that keep growing while the energy keeps falling: a surface without a bottom.
    if (E < ePrev && s > maxStep) return Stop(SteepestEnd::kUnbounded, SearchStop::kUnbounded);
    ePrev = E;
  }
  r.cycles = maxCycles > 0 ? maxCycles : 0;
  r.points = r.cycles;
  r.end = SteepestEnd::kCycleLimit;
  return r;
}

namespace {

double Dot(const double *a, const double *b, size_t n) {
  double s = 0;
  for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

// A magnitude below 1e-20 replaced by 1e-20 with the sign given (or the value's own sign), so
// that a vanishing direction, slope, interval or denominator never divides by zero.
double Guard(double x, double sign) { return std::fabs(x) < 1e-20 ? std::copysign(1e-20, sign) : x; }

}  // namespace

ConjugateGradientResult ConjugateGradientSearch(LineSearchHost &host, const ConjugateGradientRules &rules,
                                                int maxCycles) {
  const size_t n = host.Components();
  std::vector<double> d, gPrev;
  AllocateOr(d, n, rules.memoryError);
  if (rules.polak) AllocateOr(gPrev, n, rules.memoryError);
  const double T = rules.threshold;
  double alpha = rules.alpha0;
  double E = host.Energy(), eCycle = E, g2Prev = host.GradientSquared();
  bool restart = true;
  ConjugateGradientResult r;
  r.points = 1;
  long long i = 1;
  // One trial point along d; true when the run ends there: its gradient is small enough, or its
  // energy or gradient is not finite (the atoms then go back to the point before, which is
  // evaluated again so that the last evaluation is theirs).
  auto TrialPoint = [&](double move) {
    host.Move(d.data(), move);
    host.Evaluate();
    ++r.points;
    if (!FiniteEvaluation(host)) {
      host.Move(d.data(), -move);
      host.Evaluate();
      ++r.points;
      r.stop = SearchStop::kNonFinite;
      return true;
    }
    r.converged = rules.trialConvergence && host.GradientSquared() < 0.0001 * T;
    return r.converged;
  };
  if (maxCycles > 0 && !FiniteEvaluation(host)) r.stop = SearchStop::kNonFinite;

  while (i <= maxCycles && !r.converged && r.stop == SearchStop::kNone) {
    const double g2 = host.GradientSquared();
    if (GradientConverged(g2, T)) {
      r.converged = true;
      break;
    }
    const double *g = host.Gradient();
    const bool steepest = restart || (rules.restartPeriod > 0 && i % rules.restartPeriod == 1);
    if (steepest) {
      for (size_t k = 0; k < n; ++k) d[k] = -g[k];
    } else {
      const double beta = rules.polak ? (g2 - Dot(g, gPrev.data(), n)) / g2Prev : g2 / g2Prev;
      for (size_t k = 0; k < n; ++k) d[k] = beta * d[k] - g[k];
    }
    if (rules.polak) gPrev.assign(g, g + n);
    restart = false;
    const double d0 = Dot(d.data(), g, n);
    const double q = Dot(d.data(), d.data(), n);
    if (d0 > 0) {  // uphill: start again along -g at the same cycle number
      restart = true;
      continue;
    }
    const double d0g = Guard(d0, -1.0), qg = Guard(q, 1.0);
    double u = alpha * std::sqrt(-d0g / qg);
    const double sEst = (rules.energyFloor - E) / (rules.estimateFactor * d0g);
    double step = (sEst < 0 || sEst > u) ? u : sEst;
    const double e0 = E;
    double s = 0;
    double dMax = 0;  // the largest component of d: s x dMax is the longest move so far
    for (size_t k = 0; k < n; ++k) dMax = std::fmax(dMax, std::fabs(d[k]));

    // Bracket the minimum along d.
    double ea = E, da = d0, sa = 0, eb = E, db = d0, sb = 0, extra = 0;
    for (;;) {
      ea = eb;
      da = db;
      sa = sb;
      if (TrialPoint(step)) break;
      E = host.Energy();
      s += step;
      eb = E;
      db = Dot(d.data(), host.Gradient(), n);
      sb = s;
      if (db >= 0 || eb > ea) break;
      step += extra;
      extra = step;
      alpha *= 2;
      // Still falling, and the next point would lie beyond the longest move allowed.
      if ((s + step) * dMax > rules.maxDisplacement) {
        r.stop = SearchStop::kUnbounded;
        break;
      }
    }
    if (r.converged || r.stop != SearchStop::kNone) break;

    // Close in by cubic interpolation between a and b.
    double len = step, offset = 0;
    for (int j = 0;;) {
      const double z = 3.0 * (ea - eb) / Guard(len, len) + da + db;
      const double w = std::sqrt(std::fmax(z * z - da * db, 0.0));
      const double den = db - da + 2.0 * w;
      double back = len * (db + w - z) / Guard(den, den);
      double move = offset - back;
      if (j >= rules.safeguardFrom) {
        const double delta = rules.safeguardFraction * (sb - sa), target = s + move;
        if (target <= sa + delta || target >= sb - delta) {
          move = 0.5 * (sa + sb) - s;
          back = offset - move;
        }
      }
      if (TrialPoint(move)) break;
      E = host.Energy();
      s += move;
      const double dd = Dot(d.data(), host.Gradient(), n);
      if (std::fabs(dd) <= rules.slopeTolerance * std::fabs(d0) && E <= e0 + rules.decreaseTolerance * s * d0) break;
      if (++j >= rules.maxInterpolations) {
        host.TooManyInterpolations(j);
        break;
      }
      if (dd <= 0) {
        ea = E;
        da = dd;
        sa = s;
        len = back;
        offset = back;
      } else {
        eb = E;
        db = dd;
        sb = s;
        len -= back;
        offset = 0;
      }
    }
    if (r.converged || r.stop != SearchStop::kNone) break;

    host.CycleReport(static_cast<int>(i), r.points, E);
    if (E > eCycle) {
      host.EnergyRising();
      restart = true;
    }
    eCycle = E;
    g2Prev = g2;
    if (!(s > 0)) {
      // The line search ended at or behind its start: start again along -g. A search that was
      // already along -g counts as a cycle, so the cycle limit ends a run that keeps doing so.
      restart = true;
      if (!steepest) continue;
    } else {
      while (u > 2.0 * s) {
        alpha *= 0.5;
        u *= 0.5;
      }
    }
    ++i;
  }
  if (r.stop != SearchStop::kNone) {
    host.SearchStopped(r.stop, rules.maxDisplacement);
    r.cycles = static_cast<int>(i - 1);  // the cycle in progress does not count
  } else {
    r.cycles = r.converged ? static_cast<int>(i - 1) : (maxCycles > 0 ? maxCycles : 0);
  }
  return r;
}
