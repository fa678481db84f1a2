/*
 * Supplies the building blocks of Hessian-based geometry searches: coordinate counts, Hessian
 * construction and decomposition, step prediction, trust radius control, and moving, reporting and
 * finishing. SetSearchCoordinates must run first, because the Hessian and step routines size their
 * work by the global TotalCoords and NumTRModes. A Hessian then passes through DecomposeHessian,
 * and its eigenvalues and the gradient components along its vectors feed PredictedChange, whose
 * result is compared with the actual change to adjust the trust radius. StepAndCalculate carries
 * out a step and FinishSearch closes the run; values that are not finite stop the search before
 * atoms move.
 */
#include "semiempirical/motion/search_common.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"

int SetSearchCoordinates() {
  const int32_t saved = FinalOutput;
  FinalOutput = 0;
  double centre[4], rot[3], axes[9];
  PrincipalInertiaAxis(centre, rot, axes, 1);
  FinalOutput = saved;
  // A vanishing first rotational value marks a linear arrangement, which has five rigid motions
  // instead of six. Three atoms thus have 9 - 6 = 3 vibrations when bent and 9 - 5 = 4 when
  // linear. VibrationalModes reads this and TotalCoords, so both must be set before the return.
  NumTRModes = std::fabs(rot[0]) < 1e-20 ? 5 : 6;
  TotalCoords = 3 * std::max(SelectedAtoms, 0);
  LocalCoords = MaxLocalCoords = TotalCoords;
  CoordBegin = 1;
  CoordEnd = TotalCoords;
  fSearchRigidMotions = false;
  return VibrationalModes();
}

// Adds k u u^T for each orthonormal rigid motion u. This raises the curvature along overall
// translation and rotation by k and leaves directions orthogonal to them unchanged.
void AddRigidMotionCurvature(double *H, double k) {
  const size_t n = static_cast<size_t>(std::max(TotalCoords, 0));
  std::vector<size_t> rows;  // first coordinate of each atom taking part
  double centre[3] = {0, 0, 0};
  for (int32_t p = 0; p < SelectedAtoms && 3 * static_cast<size_t>(p) + 3 <= n; ++p) {
    const size_t a = static_cast<size_t>(task->indexreal[static_cast<size_t>(p)] - 1);
    // A skipped atom still keeps its three coordinates in the vectors, where they stay zero, so
    // rows line up with the Hessian.
    if (atom[a].atnum < 1) continue;
    rows.push_back(3 * static_cast<size_t>(p));
    for (int c = 0; c < 3; ++c) centre[c] += datom[3 * a + c];
  }
  if (rows.empty()) return;
  for (double &c : centre) c /= static_cast<double>(rows.size());
  // Translations along x, y, z and rotations about the axes through the centroid, made
  // orthonormal in turn; a rotation that depends on the earlier vectors (about the axis of a
  // linear arrangement) is left out.
  std::vector<std::vector<double>> basis;
  for (int v = 0; v < 6; ++v) {
    std::vector<double> u(n, 0.0);
    for (size_t q = 0; q < rows.size(); ++q) {
      const size_t p = rows[q];
      const size_t a = static_cast<size_t>(task->indexreal[p / 3] - 1);
      const double r[3] = {datom[3 * a] - centre[0], datom[3 * a + 1] - centre[1], datom[3 * a + 2] - centre[2]};
      if (v < 3) {
        u[p + static_cast<size_t>(v)] = 1.0;
      } else {
        // e_axis x r
        const int x = v - 3, y = (x + 1) % 3, z = (x + 2) % 3;
        u[p + static_cast<size_t>(y)] = -r[z];
        u[p + static_cast<size_t>(z)] = r[y];
      }
    }
    const double before = VectorNorm(u.data(), n);
    // Each projection is computed from the already reduced u, which limits the loss of
    // orthogonality through rounding.
    for (const std::vector<double> &e : basis) {
      double s = 0;
      for (size_t i = 0; i < n; ++i) s += e[i] * u[i];
      for (size_t i = 0; i < n; ++i) u[i] -= s * e[i];
    }
    const double after = VectorNorm(u.data(), n);
    // The relative test drops a motion that the earlier ones already span; the absolute one drops
    // a zero vector, such as a rotation of a single atom. Two atoms therefore contribute 3 + 2 = 5
    // motions. Written as negations, the tests also reject a norm that is not a number.
    if (!(after > 1e-6 * before) || !(after > 1e-10)) continue;
    for (double &x : u) x /= after;
    basis.push_back(std::move(u));
  }
  for (const std::vector<double> &u : basis)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) H[i * n + j] += k * u[i] * u[j];
}

// The clamp covers systems too small to vibrate: one atom has 3 coordinates, fewer than its rigid
// motions, and yields 0.
int VibrationalModes() { return std::clamp(TotalCoords - NumTRModes, 0, std::max(TotalCoords, 0)); }

double VectorNorm(const double *v, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

bool AllFinite(const double *v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void DebugVector(const char *title, const double *v, int n) {
  if (debug == 0) return;
  DebugPrint(title);
  for (int i = 0; i < n; ++i) {
    FormatTo(debugbuff, sizeof debugbuff, "%4d  %15.7f", i + 1, v[i]);
    DebugPrint(debugbuff);
  }
}

void DebugMatrix(const char *title, const double *m, int rows, int columns) {
  if (debug == 0) return;
  DebugPrint(title);
  char item[32];
  for (int i = 0; i < rows; ++i) {
    std::string line;
    for (int j = 0; j < columns; ++j) {
      FormatTo(item, sizeof item, " %12.5f", m[static_cast<size_t>(i) * columns + j]);
      line += item;
    }
    DebugPrint(line.c_str());
  }
}

// Builds the matrix in the shared buffer format and copies it to H. The globals saved here are put
// back afterwards, so the search goes on with the energy figures and results it had before the
// call, whatever the Hessian calculation stores in them.
void FiniteDifferenceHessian(std::vector<double> &H) {
  const size_t n = static_cast<size_t>(TotalCoords);
  AllocateOr(format, n * n, kOutOfMemoryEmd);
  std::vector<double> work;
  AllocateOr(work, 3 * n, kOutOfMemoryEmd);
  const int32_t savedFinal = FinalOutput;
  const double savedEt = et, savedDt = dt;
  const ComResultsRecord savedResults = ComResults;
  FinalOutput = 0;
  CompHessianXYZ(format.data(), work.data());
  FinalOutput = savedFinal;
  et = savedEt;
  dt = savedDt;
  ComResults = savedResults;
  H = format;
}

// Diagonalises a copy, so H stays available for later updates. The vectors go to the global
// vector, and b must already have room for TotalCoords values. On false a warning has been
// printed, m is unchanged and the decomposition must not be used.
bool DecomposeHessian(const std::vector<double> &H, std::vector<double> &Hc, std::vector<double> &b, int &m) {
  const size_t n = static_cast<size_t>(TotalCoords);
  Hc = H;
  DiagonalHessian(Hc.data(), vector.data(), b.data(), eigmap.data());
  if (!AllFinite(b.data(), n) || !AllFinite(vector.data(), n * n)) {
    StopAtCurrentGeometry("the Hessian's eigen-decomposition");
    return false;
  }
  m = nFreedoms = VibrationalModes();
  return true;
}

int CountNegativeEigenvalues(double *b, int m) {
  int negative = 0;
  for (int i = 0; i < m; ++i) {
    // Writes the cleaned value back, so later users of b see an exact zero as well: -0.02, -5e-7,
    // 0.3 becomes -0.02, 0, 0.3 and counts one negative.
    if (std::fabs(b[i]) < 1e-6) b[i] = 0;
    if (b[i] < 0) ++negative;
  }
  return negative;
}

// Projects the gradient on each eigenvector, stored as consecutive rows of n values. Relies on the
// rigid motions coming after the vibrations: components from index TotalCoords - NumTRModes on,
// and those of nearly zero curvature, are left at 0 so that they cause no step.
void GradientComponents(const double *vectors, const double *b, const double *g, double *F, int n) {
  const int vibrations = std::clamp(TotalCoords - NumTRModes, 0, n);
  for (int i = 0; i < n; ++i) {
    F[i] = 0;
    if (i >= vibrations || std::fabs(b[i]) <= 1e-6) continue;
    const double *v = vectors + static_cast<size_t>(i) * n;
    for (int j = 0; j < n; ++j) F[i] += v[j] * g[j];
  }
}

// Sums the quadratic model F c + b c^2 / 2 over the modes, with c = scale x F / (shift - b) the
// step along each. F = 0.1, b = 0.5, shift 0 and scale 1 give c = -0.2 and a change of -0.02 +
// 0.01 = -0.01. The mode numbered followed uses lambda0 as its shift; an index outside 0..m-1
// leaves lambda for all.
double PredictedChange(const double *F, const double *b, int m, int followed, double lambda, double lambda0,
                       double scale, double tiny, bool clampSmall, bool logTerms) {
  double sum = 0;
  for (int i = 0; i < m; ++i) {
    const double li = i == followed ? lambda0 : lambda;
    const double gap = li - b[i];
    double c = 0;
    // A gap below tiny would blow the step up. The mode is then left out, or with clampSmall the
    // gap is replaced by tiny with its sign kept, an exact zero counting as positive.
    if (std::fabs(gap) >= tiny) c = scale * F[i] / gap;
    else if (clampSmall) c = (b[i] <= li ? 1.0 : -1.0) * scale * F[i] / tiny;
    sum += F[i] * c + 0.5 * b[i] * c * c;
    if (logTerms && debug) {
      FormatTo(debugbuff, sizeof debugbuff,
               "i = %2d  grid = %15.7f  tmp = %15.7f  %15.7f  eig = %15.7f  Pre = %15.7f", i, F[i], c, li, b[i], sum);
      DebugPrint(debugbuff);
    }
  }
  return sum;
}

double ChangeRatio(double actual, double predicted) {
  // Two zero changes count as perfect agreement, avoiding 0 / 0, which would spoil the comparisons
  // made with the ratio.
  if (predicted == 0 && actual == 0) return 1.0;
  return actual / predicted;
}

void UpdateTrustRadius(bool ts, double r, double P, double A, double gnorm0, double dNorm, TrustRadius &t) {
  const double sqrt2 = std::sqrt(2.0);
  // The ratio steers the radius only while the gradient or the energy changes are sizeable; for
  // tiny changes it is mostly rounding noise, and the branch below merely keeps the radius at 0.1
  // or more.
  if (gnorm0 > 5 || std::fabs(P) > 0.02 || std::fabs(A) > 0.02) {
    if ((ts && r <= 0.1) || r >= 3.0) t.dMax = std::min(dNorm, t.dMax) / 2;
    const bool grow = ts ? (r >= 0.75 && r <= 1.3333333333333333) : r >= 0.5;
    // Growth needs a step that reached the radius, since a shorter one says nothing about the
    // limit. The next test adds to it: a full step of 0.3 with r = 0.95 passes both and doubles
    // the radius to 0.6, subject to the bounds.
    if (grow && dNorm > t.dMax - 1e-6) t.dMax *= sqrt2;
    if (std::fabs(r - 1) < 0.1) t.dMax *= sqrt2;
    t.dMax = std::min(t.largest, std::max(t.dMin - 1e-6, t.dMax));
  } else if (gnorm0 < 5 && std::fabs(P) < 0.02 && std::fabs(A) < 0.02) {
    t.dMax = std::max(t.dMax, 0.1);
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "The current trust radius = %7.5f.", t.dMax);
    DebugPrint(debugbuff);
  }
}

// Halves from the shorter of step and radius, so the retry is shorter than the step just rejected:
// a radius of 0.2 with a step of 0.12 becomes 0.06. False means the radius fell below dMin and the
// caller has to end the search.
bool HalveTrustRadius(double dNorm, TrustRadius &t) {
  // A step length that is not a number still halves the radius, so the retries end.
  t.dMax = (dNorm < t.dMax ? dNorm : t.dMax) / 2;
  if (t.dMax >= t.dMin) return true;
  FormatTo(debugbuff, sizeof debugbuff,
           "The trust radius now is less than %7.5f, the optimization terminates.  The geometry may not be "
           "completely optimized.",
           t.dMin);
  WarningPrint(debugbuff);
  return false;
}

namespace {

// Calls visit(coordinates of the atom, its three step values) for every atom the step moves:
// task positions in order, capping atoms skipped, one triple of the step per moved atom.
template <class F>
void ForEachMovedAtom(const double *d, F visit) {
  size_t moved = 0;
  for (int32_t p = task->iatbegin; p <= task->iatend; ++p) {
    const int32_t a = task->indexreal[static_cast<size_t>(p - 1)] - 1;
    if (atom[static_cast<size_t>(a)].unselected != 0) continue;
    visit(&datom[3 * static_cast<size_t>(a)], d + 3 * moved++);
  }
}

}  // namespace

// Checks the step and every resulting coordinate before anything is moved, so a refused step
// leaves the geometry as it was. The sums need their own test because two finite numbers can
// overflow when added.
bool MoveAtoms(const double *d) {
  bool finite = AllFinite(d, static_cast<size_t>(TotalCoords));
  if (finite)
    ForEachMovedAtom(d, [&](const double *x, const double *s) {
      for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(x[c] + s[c]);
    });
  if (!finite) {
    StopAtCurrentGeometry("the step");
    return false;
  }
  UpdateXYZCoords(d);
  return true;
}

// Undoes the last MoveAtoms, up to rounding, if given the same d with no other move in between. It
// restores coordinates only, not the energy or gradient.
void TakeStepBack(const double *d) {
  std::vector<double> back(d, d + TotalCoords);
  for (double &v : back) v = -v;
  UpdateXYZCoords(back.data());
}

// Only prints the warning; the callers here return false so that the search itself ends.
void StopAtCurrentGeometry(const char *what) {
  FormatTo(debugbuff, sizeof debugbuff,
           "The search stops at the current geometry: %s holds a value that is not a finite number.  The geometry may "
           "not be completely optimized.",
           what);
  WarningPrint(debugbuff);
}

void StopWithoutStep() {
  WarningPrint(
      "No step can be formed from the Hessian, the optimization terminates.  The geometry may not be completely "
      "optimized.");
}

void SearchCycleReport(int k, int nNeg, int points, bool atomLines) {
  // Must be stored before OptimiserCycleReport, which may send the results.
  ComResults.nNegativeEigenvalues = nNeg;
  if (atomLines && debug && ReportDue(k, ComputeInfo.nRefreshCycles)) {
    for (int32_t p = 1; p <= SelectedAtoms; ++p) {
      const int32_t a = task->indexreal[static_cast<size_t>(p - 1)] - 1;
      if (atom[static_cast<size_t>(a)].atnum < 1) continue;
      const double *x = &datom[3 * static_cast<size_t>(a)];
      FormatTo(debugbuff, sizeof debugbuff, "Atom = %2d  x = %15.7f  y = %15.7f  z = %15.7f", a, x[0], x[1], x[2]);
      DebugPrint(debugbuff);
    }
  }
  OptimiserCycleReport(k, points);
}

// On false FinishSearch has already run, so the caller should just return. The count rises only
// after the new SCF, so neither the cycle report nor a refused step includes that evaluation.
bool StepAndCalculate(const double *d, int k, int nNeg, int &points, bool atomLines) {
  if (!MoveAtoms(d)) {
    FinishSearch(false, points);
    return false;
  }
  SearchCycleReport(k, nNeg, points, atomLines);
  RunScf();
  ++points;
  return true;
}

// Sets the flags ahead of the closing SCF so that they are in place when it produces the final
// output. FinalOutput stays 1 afterwards.
void FinishSearch(bool converged, int points) {
  FinalOutput = 1;
  ComResults.fConverged = converged ? 1 : 0;
  ComResults.nPoints = points;
  RunScf();
  // The SCF counts its own calculations into nPoints for some calculation types, the
  // finite-difference Hessian's among them; the search's count stands.
  ComResults.nPoints = points;
}
