// Block-diagonal Newton-Raphson: atom by atom, a Newton step in the 3x3 block of the atom's own
// second derivatives (a small steepest-descent step while the block is indefinite), the atom
// moved at once; after each sweep the coordinate sequence is extrapolated when its last steps
// shrink regularly.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mechanics/mech_optimisers.hpp"
#include "mechanics/mechanics_results.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/rings_lists.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/line_search.hpp"

namespace mech {

namespace {

// The coordinate history of extrap: four sets of 3n values (the x, y and z blocks of all atoms),
// the offsets of the newest to the oldest set, the sets collected since the last extrapolation
// (counted up to 4, all the rules ask about) and the products of the last two steps. Lives from
// the first sweep to the end of a run.
struct ExtrapHistory {
  std::vector<double> sets;
  size_t pos[4] = {};
  int32_t count = 0;
  double sp11 = 0, sp12 = 0, sp22 = 0, dp1 = 0, dp2 = 0;
};
ExtrapHistory gExtrap;

size_t U(int32_t i) { return static_cast<size_t>(i); }

// The total energy with the restraints, at the current geometry (constants in derivative units).
// The restraint pass also adds its forces to the gradient array, which keeps its values.
double RestrainedTotal(std::vector<double> &saved) {
  total(1);
  std::copy(gradient.begin(), gradient.end(), saved.begin());
  EDRestraint();
  std::copy(saved.begin(), saved.end(), gradient.begin());
  return e_results.rTotal;
}

// Holds the constants in derivative units for its lifetime, also when a fatal error leaves the
// run, and at its end releases the extrapolation history and restores the cubic-stretch factor.
class NewtonRun {
 public:
  NewtonRun() { Derivative(); }
  ~NewtonRun() {
    extrap(nullptr, nullptr, nullptr, 0, 0);
    e_ddv.cubic = 1.5 * e_bond.cs;
    File();
  }
  void Derivative() {
    if (!derivative_) ToDerivativeUnits();
    derivative_ = true;
  }
  void File() {
    if (derivative_) ToFileUnits();
    derivative_ = false;
  }
  // Energy, gradient and dt of the current geometry, with the constants in file units meanwhile.
  void FreshEvaluation() {
    File();
    EDVal();
    Derivative();
  }

 private:
  bool derivative_ = false;
};

// Number of negative eigenvalues of the atom's block.
int NegativeEigenvalues(const AtomDeriv &d) {
  double A[9] = {d.dxx, d.dxy, d.dxz, d.dxy, d.dyy, d.dyz, d.dxz, d.dyz, d.dzz}, V[9];
  hdiag(A, V);
  return (A[0] < 0) + (A[4] < 0) + (A[8] < 0);
}

// One sweep over the free atoms; returns the summed movement and adds the negative eigenvalues
// met to *negative. dt becomes the sum of the squared gradients, each taken just before its atom
// moves, and the gradient array holds those gradients.
double Sweep(bool eigenTest, int *negative) {
  MolInfo &m = e_molinfo;
  double movement = 0;
  dt = 0;
  for (int32_t i = 0; i < m.natoms; ++i) {
    if (m.fixed[U(i)] != 0) continue;
    AtomDVal(i);
    AtomDRestraint(i);
    const AtomDeriv &d = e_derivatives;
    double *g = &gradient[3 * U(i)];
    g[0] = d.dx, g[1] = d.dy, g[2] = d.dz;
    if (!std::isfinite(g[0]) || !std::isfinite(g[1]) || !std::isfinite(g[2])) {
      FormatTo(debugbuff, sizeof debugbuff, "gradient of atom %ld", long(i + 1));
      _Error(kEmdMechNotFiniteResult, debugbuff);
    }
    const double g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    dt += g2;
    if (g2 < 1e-12) continue;
    const int k = eigenTest ? NegativeEigenvalues(d) : 0;
    *negative += k;
    double step[3];
    if (k > 0 || !NewtonBlockStep(d, step))
      for (int c = 0; c < 3; ++c) step[c] = -0.001 * g[c];
    double move = std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]);
    if (move >= 0.25) {
      for (double &s : step) s *= 0.25 / move;
      move = 0.25;
    }
    movement += move;
    UpdatePosition(i, 1, step, 1.0);
  }
  return movement;
}

}  // namespace

bool NewtonBlockStep(const AtomDeriv &d, double step[3]) {
  // A pivot this small against the block's diagonal would take a step with no meaning.
  const double scale = std::max({std::fabs(d.dxx), std::fabs(d.dyy), std::fabs(d.dzz)});
  const auto usable = [scale](double pivot) { return std::fabs(pivot) > 1e-12 * scale; };
  if (!(scale > 0) || !usable(d.dxx)) return false;
  const double ry = d.dxy / d.dxx, rz = d.dxz / d.dxx;
  const double yy = d.dyy - ry * d.dxy, yz = d.dyz - ry * d.dxz, zz = d.dzz - rz * d.dxz;
  const double gy = d.dy - ry * d.dx, gz = d.dz - rz * d.dx;
  if (!usable(yy)) return false;
  const double rzy = yz / yy;
  const double zz2 = zz - rzy * yz, gz2 = gz - rzy * gy;
  if (!usable(zz2)) return false;
  const double sz = gz2 / zz2, sy = (gy - yz * sz) / yy, sx = (d.dx - d.dxy * sy - d.dxz * sz) / d.dxx;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sz)) return false;
  step[0] = -sx, step[1] = -sy, step[2] = -sz;
  return true;
}

double sumdel(const double *a, const double *b, const double *c, const double *d, const int32_t *n) {
  double s = 0;
  for (int32_t k = 0; k < *n; ++k) s += (a[k] - b[k]) * (c[k] - d[k]);
  return s;
}

void extrap(double *x, double *y, double *z, int32_t n, int32_t sweep) {
  ExtrapHistory &h = gExtrap;
  if (n <= 0 || x == nullptr || y == nullptr || z == nullptr) {
    if (n == 0 && sweep == 0) h = ExtrapHistory{};
    return;
  }
  const size_t len = 3 * U(n);
  const int32_t L = 3 * n;
  bool restart = sweep <= 1;
  if (h.sets.size() != 4 * len) {
    // First use, or a molecule of another size: a history of its own size, begun afresh.
    AllocateOr(h.sets, 4 * len, kEmdMechTooLarge);
    restart = true;
  }
  if (restart) {
    h.count = 1;
    for (size_t k = 0; k < 4; ++k) h.pos[k] = k * len;
  } else {
    h.count = std::min(h.count + 1, 4);
    const size_t oldest = h.pos[3];
    h.pos[3] = h.pos[2];
    h.pos[2] = h.pos[1];
    h.pos[1] = h.pos[0];
    h.pos[0] = oldest;
  }
  double *X0 = &h.sets[h.pos[0]];
  const double *X1 = &h.sets[h.pos[1]], *X2 = &h.sets[h.pos[2]], *X3 = &h.sets[h.pos[3]];
  std::copy(x, x + n, X0);
  std::copy(y, y + n, X0 + n);
  std::copy(z, z + n, X0 + 2 * U(n));

  // |d3| and d2.d3 are the previous call's |d2| and d1.d2.
  double d23 = 0, dp3 = 0, d13 = 0;
  if (h.count > 3) {
    d23 = h.sp12;
    dp3 = h.dp2;
    d13 = sumdel(X0, X1, X2, X3, &L);
  }
  if (h.count > 2) {
    h.sp22 = h.sp11;
    h.dp2 = h.dp1;
    h.sp12 = sumdel(X0, X1, X1, X2, &L);
  }
  if (h.count > 1) {
    h.sp11 = sumdel(X0, X1, X0, X1, &L);
    h.dp1 = std::sqrt(h.sp11);
  }
  if (h.count < 3) return;

  // The tests are written so that a value that is not a number extrapolates nothing; steps that
  // vanish end the extrapolation (never the job).
  bool done = false;
  const double f = h.sp11 * h.sp22 - h.sp12 * h.sp12;
  if (h.count > 3 && std::fabs(f) > 1e-20) {
    if (!(dp3 >= 1e-12)) return;
    // Least-squares fit d3 = a d1 + b d2; q measures how well it holds.
    const double a = (h.sp22 * d13 - h.sp12 * d23) / f, b = (h.sp11 * d23 - h.sp12 * d13) / f;
    const double q = std::sqrt(std::max(0.0, a * a * h.sp11 + b * b * h.sp22 + 2 * a * b * h.sp12)) / dp3;
    if (q > 0.95 && a != 0) {
      const double xr = 1 / a, yr = -b / a, disc = yr * yr + 4 * xr;
      if (disc >= 0) {
        // Both roots of r^2 = yr r + xr lie within 0.985 of 0, so 1 - xr - yr stays away from 0.
        if (!(std::sqrt(disc) + std::fabs(yr) <= 1.97)) return;
        const double scale = 1 / (1 - xr - yr);
        for (size_t k = 0; k < len; ++k) X0[k] = (X0[k] - yr * X1[k] - xr * X2[k]) * scale;
        DebugEmd(kEmdFourPointExtrapolation, long(sweep), xr, yr);
        done = true;
      }
    }
  }
  if (!done) {
    if (!(h.dp2 >= 1e-12)) return;
    double ratio = h.dp1 / h.dp2;
    if (!(ratio < 1)) return;
    const double pp = h.dp1 * h.dp2;
    if (!(std::fabs(pp) >= 1e-20)) return;
    const double c = h.sp12 / pp;  // cosine between the last two steps
    if (!(c >= 0.95)) return;
    ratio *= c;
    if (!(ratio <= 0.9)) return;
    const double w = h.dp2 - c * h.dp1;
    if (!(std::fabs(w) >= 1e-20)) return;
    const double yr = h.dp2 / w;
    for (size_t k = 0; k < len; ++k) X0[k] = yr * X0[k] + (1 - yr) * X1[k];
    DebugEmd(kEmdThreePointExtrapolation, long(sweep), yr, ratio);
  }
  std::copy(X0, X0 + n, x);
  std::copy(X0 + n, X0 + 2 * U(n), y);
  std::copy(X0 + 2 * U(n), X0 + len, z);
  h.count = 0;
  if (ComputeInfo.fPeriodicBox != 0) PeriodicTranslation(0, n);
}

void BlockDiagonalNR() {
  const double limit = ComputeInfo.rRmsGradientLimit;
  const int32_t maxCycles = ComputeInfo.nMaxCycles;
  const double T = FreeAtoms * 3.0 * limit * limit;
  if (FreeAtoms <= 0 && maxCycles >= 1) {
    // Every atom fixed: nothing moves, the start geometry is the result.
    ComResults.fConverged = 1;
    ComResults.nCycle = ComResults.nPoints = 1;
    return;
  }
  MolInfo &m = e_molinfo;
  const size_t values = 3 * U(std::max(m.natoms, 0));
  if (gradient.size() != values) AllocateOr(gradient, values, kEmdMechTooLarge);
  std::vector<double> saved;
  AllocateOr(saved, values, kEmdMechTooLarge);
  // Whether et, dt, the gradient and the energy record describe the current coordinates (the
  // driver's evaluation does at the start).
  bool current = true;
  {
    NewtonRun run;
    std::fill(e_dran.begin(), e_dran.begin() + 4, 0.0);
    bool cubic = true, eigenTest = true;
    double E = RestrainedTotal(saved);
    DebugEmd(kEmdNRInitialEnergy, E);
    for (long long j = 1;; ++j) {
      if (j > maxCycles) {
        Log(kEmdNRCycleLimit);
        ComResults.nCycle = ComResults.nPoints = std::max(maxCycles, 0);
        ComResults.fConverged = 0;
        break;
      }
      const int32_t sweep = static_cast<int32_t>(j);
      if (GradientConverged(dt, T)) {
        Log(kEmdNRConverged);
        ComResults.nCycle = ComResults.nPoints = sweep;
        ComResults.fConverged = 1;
        break;
      }
      e_ddv.cubic = cubic ? 1.5 * e_bond.cs : 0.0;
      int negative = 0;
      double movement = Sweep(eigenTest, &negative);
      current = false;
      if (GradientConverged(dt, T)) {
        // The gradients of the sweep were taken while the atoms moved one by one: the geometry
        // counts as converged when its own gradient passes too.
        run.FreshEvaluation();
        current = true;
        if (GradientConverged(dt, T)) {
          Log(kEmdNRConverged);
          ComResults.nCycle = ComResults.nPoints = sweep;
          ComResults.fConverged = 1;
          break;
        }
      }
      movement /= 3.0 * FreeAtoms;
      E = RestrainedTotal(saved);
      Log(kEmdNRSweep, long(sweep), E, movement, dt);
      OptimiserReport(sweep, sweep, E);
      extrap(m.x.data(), m.y.data(), m.z.data(), m.natoms, sweep);
      current = false;
      cubic = dt <= 900;
      if (negative == 0) eigenTest = false;
    }
  }
  // The final geometry's own energy and gradient for the report.
  if (!current) EDVal();
}

}  // namespace mech
