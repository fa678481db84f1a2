// Vectors of the synchronous-transit search: the linear and quadratic tangents to the reaction
// path, the Hessian mode that best follows the tangent, and the climbing step along that mode.
#include <cmath>
#include <cstddef>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

// Squared lengths below this make two geometries the same point.
constexpr double kSamePoint = 1e-10;

// A vector after its debug title, one row of six values a line, through the log print-out.
void DebugTitledVector(const char *title, const double *v, int n) {
  if (debug == 0) return;
  DebugPrint(title);
  PrintMatrix(v, 1, n);
}

}  // namespace

int LSTTandgentVector(const double *R, const double *P, double *t, int n) {
  if (n < 1) return 0;
  double s = 0;
  for (int k = 0; k < n; ++k) {
    t[k] = P[k] - R[k];
    s += t[k] * t[k];
  }
  if (!std::isfinite(s)) {
    // Coordinates that are not numbers give no direction at all.
    for (int k = 0; k < n; ++k) t[k] = 0;
    return 0;
  }
  if (s < kSamePoint) {
    ErrorPrint("Both geometries of the reactant and product are identical; please define two different geometries.");
    return 0;
  }
  const double norm = std::sqrt(s);
  for (int k = 0; k < n; ++k) t[k] /= norm;
  DebugTitledVector("The LST tangent vector:", t, n);
  return 1;
}

int QSTCurrentX(double *X) {
  size_t out = 0;
  const int32_t count = SelectedAtoms < 0 ? 0 : SelectedAtoms;
  for (int32_t p = 0; p < count && static_cast<size_t>(p) < task->indexreal.size(); ++p) {
    const int32_t a = task->indexreal[static_cast<size_t>(p)] - 1;
    if (a < 0 || static_cast<size_t>(a) >= atom.size() || 3 * static_cast<size_t>(a) + 3 > datom.size()) continue;
    if (atom[static_cast<size_t>(a)].atnum < 1) continue;
    for (int c = 0; c < 3; ++c) X[out++] = datom[3 * static_cast<size_t>(a) + c];
  }
  return 1;
}

int QSTTandgentVector(const double *R, const double *P, const double *X, double *t, int n) {
  if (n < 1) return 0;
  // A = |P - X|^2, C = |R - X|^2, D = (P - X).(R - X), each from 1e-20.
  double A = 1e-20, C = 1e-20, D = 1e-20;
  for (int k = 0; k < n; ++k) {
    const double a = P[k] - X[k], c = R[k] - X[k];
    A += a * a;
    C += c * c;
    D += a * c;
  }
  if (!std::isfinite(A) || !std::isfinite(C) || !std::isfinite(D)) return 0;
  if (A < kSamePoint) {
    ErrorPrint(
        "Current geometry if so close to the product, but transition state still isn't found; please choose LST and "
        "try it again.");
    return 0;
  }
  if (C < kSamePoint) {
    ErrorPrint(
        "Current geometry if so close to the reactant, but transition state still isn't found; please choose LST "
        "and try it again.");
    return 0;
  }
  // A + C - 2D is |P - R|^2: reactant and product at the same point leave no circle.
  const double chord = A + C - 2.0 * D;
  if (!(chord >= kSamePoint)) {
    ErrorPrint("Both geometries of the reactant and product are identical; please define two different geometries.");
    return 0;
  }
  const double factor = std::sqrt(A * C / chord);
  for (int k = 0; k < n; ++k) t[k] = ((P[k] - X[k]) / A - (R[k] - X[k]) / C) * factor;
  DebugTitledVector("The QST tangent vector:", t, n);
  return 1;
}

int FindEigenModeToFollow(const double *t, const double *vectors, int m, int n) {
  if (n < 1) return 1;
  const int modes = m < n ? m : n;
  double best = 0;
  int picked = 1;
  for (int i = 0; i < modes; ++i) {
    const double o = nDot(t, vectors + static_cast<size_t>(i) * n, n);
    if (o > best) {
      best = o;
      picked = i + 1;
    }
  }
  if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff,
             "The largest overlap between the tangent vector and the %dth eigenvectors of Hessian: %15.7f", picked,
             best);
    DebugPrint(debugbuff);
  }
  return best <= 0.8 ? 1 : picked;
}

int FormClimbDir(const double *v, const double *g, double *d, double b, double dMax, double *dNorm, int n) {
  if (n < 1 || !std::isfinite(b) || !(dMax > 0)) return 0;
  const double F = nDot(v, g, n), vv = nDot(v, v, n);
  if (!std::isfinite(F) || !std::isfinite(vv)) return 0;
  // lambda = (b + sqrt(b^2 + 4 F^2)) / 2; lambda - b taken in the form that does not cancel.
  const double root = std::sqrt(b * b + 4.0 * F * F);
  const double shift = b > 0 ? 2.0 * F * F / (b + root) : 0.5 * (root - b);
  if (!(std::fabs(shift) >= 1e-20)) return 0;
  const double c = F / shift;
  const double length = std::fabs(c) * std::sqrt(vv);
  if (!std::isfinite(length)) return 0;
  // A step longer than the trust radius is scaled to it.
  const double scale = length > dMax ? dMax / length : 1.0;
  for (int k = 0; k < n; ++k) d[k] = v[k] * c * scale;
  *dNorm = length > dMax ? dMax : length;
  if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "The Climbing direction vector: (dNorm = %15.7f)", *dNorm);
    DebugTitledVector(debugbuff, d, n);
  }
  return 1;
}
