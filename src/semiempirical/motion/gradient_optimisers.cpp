#include <cmath>
#include <vector>

#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/optimisers.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"

namespace {

// The final, fully reported SCF of a converged run.
void FinishConverged() {
  FinalOutput = 1;
  ComResults.fConverged = 1;
  RunScf();
}

// Components of the gradient over this node's task positions, capping atoms included.
size_t TaskComponents() {
  const int32_t n = task->iatend - task->iatbegin + 1;
  return n > 0 ? 3 * static_cast<size_t>(n) : 0;
}

const double *TaskGradient() { return gradient.data() + 3 * static_cast<size_t>(task->iatbegin - 1); }

double Dot(const double *a, const double *b, size_t n) {
  double s = 0;
  for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

// A magnitude below 1e-20 replaced by 1e-20 with the sign given (or the value's own sign).
double Guard(double x, double sign) { return std::fabs(x) < 1e-20 ? std::copysign(1e-20, sign) : x; }

// Fletcher-Reeves (polak false) and Polak-Ribiere share everything but the start step, the
// periodic restart and the conjugation factor.
void ConjugateGradient(double limit, int maxCycles, bool polak) {
  const size_t n = TaskComponents();
  std::vector<double> d(n, 0.0), gPrev(polak ? n : 0, 0.0);
  const double T = 3.0 * SelectedAtoms * limit * limit;
  const int restartPeriod = 3 * SelectedAtoms;
  double alpha = polak ? 0.001 : 0.002;
  double E = et, eCycle = et, g2Prev = dt;
  const double eLow = et - 1000.0;
  bool restart = true;
  int nEval = 1;
  int i = 1;
  bool converged = false;
  // One trial point along d; true when its gradient is small enough to end the run.
  auto TrialPoint = [&](double move) {
    NewPosition(d.data(), move, 0);
    RunScf();
    ++nEval;
    converged = dt < 0.0001 * T;
    return converged;
  };

  while (i <= maxCycles && !converged) {
    const double g2 = dt;
    if (g2 < T) {
      converged = true;
      break;
    }
    const double *g = TaskGradient();
    const bool steepest = restart || (!polak && restartPeriod > 0 && i % restartPeriod == 1);
    if (steepest) {
      for (size_t k = 0; k < n; ++k) d[k] = -g[k];
      if (polak) gPrev.assign(g, g + n);
    } else {
      double beta = g2 / g2Prev;
      if (polak) beta = (g2 - Dot(g, gPrev.data(), n)) / g2Prev;
      for (size_t k = 0; k < n; ++k) d[k] = beta * d[k] - g[k];
      if (polak) gPrev.assign(g, g + n);
    }
    restart = false;
    const double d0 = Dot(d.data(), g, n);
    const double q = Dot(d.data(), d.data(), n);
    if (d0 > 0) {  // uphill: start again along -g at the same cycle number
      restart = true;
      continue;
    }
    const double d0g = Guard(d0, -1.0), qg = Guard(q, 1.0);
    double u = alpha * std::sqrt(-d0g / qg);
    const double sEst = (eLow - E) / (0.25 * d0g);
    double step = (sEst < 0 || sEst > u) ? u : sEst;
    const double e0 = E;
    double s = 0;

    // Bracket the minimum along d.
    double ea = E, da = d0, sa = 0, eb = E, db = d0, sb = 0, extra = 0;
    for (;;) {
      ea = eb;
      da = db;
      sa = sb;
      if (TrialPoint(step)) break;
      E = et;
      s += step;
      eb = E;
      db = Dot(d.data(), TaskGradient(), n);
      sb = s;
      if (db >= 0 || eb > ea) break;
      step += extra;
      extra = step;
      alpha *= 2;
    }
    if (converged) break;

    // Close in by cubic interpolation between a and b.
    double len = step, offset = 0;
    for (int j = 0;;) {
      const double z = 3.0 * (ea - eb) / Guard(len, len) + da + db;
      const double w = std::sqrt(std::fmax(z * z - da * db, 0.0));
      const double den = db - da + 2.0 * w;
      double back = len * (db + w - z) / Guard(den, den);
      double move = offset - back;
      if (j >= 1) {
        const double delta = 0.1 * (sb - sa), target = s + move;
        if (target <= sa + delta || target >= sb - delta) {
          move = 0.5 * (sa + sb) - s;
          back = offset - move;
        }
      }
      if (TrialPoint(move)) break;
      E = et;
      s += move;
      const double dd = Dot(d.data(), TaskGradient(), n);
      if (std::fabs(dd) <= 0.5 * std::fabs(d0) && E <= e0 + 0.25 * s * d0) break;
      if (++j > 9) {
        if (RingNode == 0) {
          FormatTo(debugbuff, sizeof debugbuff, "Optimizer: InterpCount=%ld too many interpolations", long(j));
          WarningPrint(debugbuff);
        }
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
    if (converged) break;

    OptimiserCycleReport(i, nEval);
    if (E > eCycle) {
      if (RingNode == 0) Warning(kEmdEnergyRising);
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

  if (converged) {
    FinishConverged();
    ComResults.nCycle = i - 1;
  } else {
    ComResults.fConverged = 0;
    ComResults.nCycle = maxCycles;
  }
  ComResults.nPoints = nEval;
}

}  // namespace

int SteepestDescent(double limit, int maxCycles) {
  const double T = SelectedAtoms * limit * 3.0 * limit;
  double ePrev = et, s = 0;
  int result = maxCycles < 0 ? 0 : maxCycles;
  bool stopped = false;
  for (int i = 1; i <= maxCycles; ++i) {
    const double g = std::sqrt(dt);
    // A zero gradient is a minimum even with a limit of 0 (and has no direction to follow).
    if (dt < T || g == 0) {
      FinishConverged();
      result = i;
      stopped = true;
      break;
    }
    double factor;
    if (i == 1) {
      factor = -0.002;
      s = 0.002 * g;
    } else {
      factor = -s / g;
    }
    NewPosition(gradient.data() + 3 * static_cast<size_t>(task->iatbegin - 1), factor, 0);
    RunScf();
    const double E = et;
    OptimiserCycleReport(i, i);
    s *= E < ePrev ? 1.2 : 0.5;
    if (s < 1e-6) {
      if (RingNode == 0) Warning(kEmdStepTooSmall);
      ComResults.fConverged = 0;
      result = i;
      stopped = true;
      break;
    }
    ePrev = E;
  }
  if (!stopped) ComResults.fConverged = 0;
  ComResults.nCycle = result;
  ComResults.nPoints = result;
  return result;
}

void FletcherReeves(double limit, int maxCycles) { ConjugateGradient(limit, maxCycles, false); }

void PolakRibiere(double limit, int maxCycles) { ConjugateGradient(limit, maxCycles, true); }
