#include "semiempirical/frame/gradient_balance.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr EMD kEmdUnbalancedGradient = 0x6155;

}  // namespace

bool RigidMotionChangesEnergy() {
  const QuantumInfoRecord &q = QuantumInfo;
  for (const auto &[strength, axis] : {std::pair{q.rFieldStrength1, q.nFieldAxis1}, {q.rFieldStrength2, q.nFieldAxis2}})
    if (strength != 0.0 && axis >= 0 && axis <= 2) return true;
  const auto outside = [](int32_t a) {
    return a >= 0 && a < natoms && static_cast<size_t>(a) < atom.size() && atom[static_cast<size_t>(a)].unselected != 0;
  };
  for (int kind = 0; kind < NUM_RESTRAINT_KINDS; ++kind) {
    const size_t count = std::min(static_cast<size_t>(std::max(rgcNumRestraints[kind], 0)), preRestraint[kind].size());
    for (size_t r = 0; r < count; ++r) {
      const RestraintRecord &rec = preRestraint[kind][r];
      if (rec.rForceConstant == 0.0 || rec.kind < kTether || rec.kind > kTorsion) continue;
      if (rec.kind == kTether) return true;
      for (int j = 0; j < kRestraintAtoms[rec.kind]; ++j)
        if (outside(rec.atoms[j])) return true;
    }
  }
  for (const AtomRecord &a : atom)
    if (a.unselected != 0 && a.atnum >= 1 && (a.unselected < 0 || std::fabs(a.charge) > 1e-5)) return true;
  return false;
}

namespace {

// The atoms of the task positions (0-based) and their coordinates about the centroid, when the
// job's gradient covers every atom of the molecule from one task; false otherwise.
bool WholeMoleculeAboutCentroid(const std::vector<double> &xyz, std::vector<size_t> &atoms,
                                std::vector<double> &about) {
  const int32_t positions = task->iatend - task->iatbegin + 1;
  if (natoms <= 0 || NumOnBoundary != 0 || SelectedAtoms != natoms || task->iatbegin != 1 || positions != natoms)
    return false;
  const size_t n = static_cast<size_t>(natoms);
  if (gradient.size() < 3 * n || xyz.size() < 3 * n || task->indexreal.size() < n || atom.size() < n) return false;
  double centre[3] = {0, 0, 0};
  atoms.assign(n, 0);
  for (size_t p = 0; p < n; ++p) {
    const int32_t number = task->indexreal[p];
    if (number < 1 || number > natoms || atom[static_cast<size_t>(number - 1)].unselected != 0) return false;
    atoms[p] = static_cast<size_t>(number - 1);
    for (int c = 0; c < 3; ++c) centre[c] += xyz[3 * atoms[p] + c] / static_cast<double>(n);
  }
  about.assign(3 * n, 0.0);
  for (size_t p = 0; p < n; ++p)
    for (int c = 0; c < 3; ++c) about[3 * p + c] = xyz[3 * atoms[p] + c] - centre[c];
  return true;
}

// t = sum r x g over the task positions.
void Torque(const std::vector<double> &r, const double *g, size_t n, double t[3]) {
  t[0] = t[1] = t[2] = 0.0;
  for (size_t p = 0; p < n; ++p) {
    const double *x = &r[3 * p], *d = g + 3 * p;
    t[0] += x[1] * d[2] - x[2] * d[1];
    t[1] += x[2] * d[0] - x[0] * d[2];
    t[2] += x[0] * d[1] - x[1] * d[0];
  }
}

}  // namespace

bool GradientNetForce(double *force) {
  *force = 0.0;
  std::vector<size_t> atoms;
  std::vector<double> r;
  if (!WholeMoleculeAboutCentroid(datom, atoms, r)) return false;
  double f[3] = {0, 0, 0};
  for (size_t p = 0; p < atoms.size(); ++p)
    for (int c = 0; c < 3; ++c) f[c] += gradient[3 * p + c];
  // The CNDO/INDO/ZINDO family works per bohr.
  const bool bohr = InMask(kCindoMask | kZindoMask, extra->method);
  *force = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) / (bohr ? kBohrToAngstrom : 1.0);
  return true;
}

void RemoveTurn(std::vector<double> &d) {
  std::vector<size_t> atoms;
  std::vector<double> r;
  if (RigidMotionChangesEnergy() || QuantumInfo.rMagneticField != 0.0 || !WholeMoleculeAboutCentroid(datom, atoms, r))
    return;
  const size_t n = atoms.size();
  if (d.size() < 3 * n) return;
  // The rotation w whose field w x r is nearest d: (sum |r|^2 I - r r^T) w = sum r x d.
  double t[3], I[3][3] = {};
  Torque(r, d.data(), n, t);
  for (size_t p = 0; p < n; ++p) {
    const double *x = &r[3 * p];
    const double rr = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) I[a][b] += (a == b ? rr : 0.0) - x[a] * x[b];
  }
  // Solved by the adjugate; a linear molecule (singular) turns about its axis freely: the
  // component along the axis is left out there.
  const double cof[3][3] = {{I[1][1] * I[2][2] - I[1][2] * I[2][1], I[0][2] * I[2][1] - I[0][1] * I[2][2],
                             I[0][1] * I[1][2] - I[0][2] * I[1][1]},
                            {I[1][2] * I[2][0] - I[1][0] * I[2][2], I[0][0] * I[2][2] - I[0][2] * I[2][0],
                             I[0][2] * I[1][0] - I[0][0] * I[1][2]},
                            {I[1][0] * I[2][1] - I[1][1] * I[2][0], I[0][1] * I[2][0] - I[0][0] * I[2][1],
                             I[0][0] * I[1][1] - I[0][1] * I[1][0]}};
  const double det = I[0][0] * cof[0][0] + I[0][1] * cof[1][0] + I[0][2] * cof[2][0];
  const double trace = I[0][0] + I[1][1] + I[2][2];
  if (!(std::fabs(det) > 1e-12 * trace * trace * trace)) return;
  double w[3];
  for (int a = 0; a < 3; ++a) w[a] = (cof[a][0] * t[0] + cof[a][1] * t[1] + cof[a][2] * t[2]) / det;
  for (size_t p = 0; p < n; ++p) {
    const double *x = &r[3 * p];
    d[3 * p] -= w[1] * x[2] - w[2] * x[1];
    d[3 * p + 1] -= w[2] * x[0] - w[0] * x[2];
    d[3 * p + 2] -= w[0] * x[1] - w[1] * x[0];
  }
}

std::vector<std::vector<double>> RigidMotions(bool turns) {
  std::vector<size_t> atoms;
  std::vector<double> r;
  if (RigidMotionChangesEnergy() || QuantumInfo.rMagneticField != 0.0 || !WholeMoleculeAboutCentroid(datom, atoms, r))
    return {};
  const size_t n = atoms.size();
  std::vector<std::vector<double>> motions;
  for (int c = 0; c < 3; ++c) {
    std::vector<double> v(3 * n, 0.0);
    for (size_t p = 0; p < n; ++p) v[3 * p + c] = 1.0;
    motions.push_back(std::move(v));
  }
  // The turn about axis c moves position p by e_c x r_p.
  for (int c = 0; turns && c < 3; ++c) {
    std::vector<double> v(3 * n, 0.0);
    const int a = (c + 1) % 3, b = (c + 2) % 3;
    for (size_t p = 0; p < n; ++p) {
      v[3 * p + b] = r[3 * p + a];
      v[3 * p + a] = -r[3 * p + b];
    }
    motions.push_back(std::move(v));
  }
  return motions;
}

namespace {

double Dot(const std::vector<double> &u, const std::vector<double> &v) {
  double s = 0.0;
  for (size_t k = 0; k < u.size(); ++k) s += u[k] * v[k];
  return s;
}

// Solves the m x m system h x = f (row-major, m <= 6) by elimination with partial pivoting;
// false where it is singular.
bool SolveSmall(std::vector<double> h, std::vector<double> f, size_t m, std::vector<double> &x) {
  double largest = 0.0;
  for (double e : h) largest = std::max(largest, std::fabs(e));
  for (size_t c = 0; c < m; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < m; ++r)
      if (std::fabs(h[r * m + c]) > std::fabs(h[pivot * m + c])) pivot = r;
    if (!(std::fabs(h[pivot * m + c]) > 1e-12 * largest)) return false;
    for (size_t k = 0; k < m; ++k) std::swap(h[c * m + k], h[pivot * m + k]);
    std::swap(f[c], f[pivot]);
    for (size_t r = c + 1; r < m; ++r) {
      const double t = h[r * m + c] / h[c * m + c];
      for (size_t k = c; k < m; ++k) h[r * m + k] -= t * h[c * m + k];
      f[r] -= t * f[c];
    }
  }
  x.assign(m, 0.0);
  for (size_t c = m; c-- > 0;) {
    double s = f[c];
    for (size_t k = c + 1; k < m; ++k) s -= h[c * m + k] * x[k];
    x[c] = s / h[c * m + c];
  }
  return true;
}

}  // namespace

std::optional<std::vector<double>> NearestWithout(const std::vector<double> &a, const std::vector<double> &lo,
                                                  const std::vector<double> &hi,
                                                  const std::vector<std::vector<double>> &motions) {
  const size_t n = a.size();
  if (lo.size() != n || hi.size() != n) return std::nullopt;
  double scale = 1.0;
  for (size_t k = 0; k < n; ++k) {
    if (!(lo[k] <= hi[k]) || !std::isfinite(a[k]) || !std::isfinite(lo[k]) || !std::isfinite(hi[k])) return std::nullopt;
    scale = std::max({scale, std::fabs(a[k]), std::fabs(lo[k]), std::fabs(hi[k])});
  }
  // Orthonormal rows q spanning the motions.
  std::vector<std::vector<double>> q;
  for (std::vector<double> v : motions) {
    if (v.size() != n) return std::nullopt;
    const double before = std::sqrt(Dot(v, v));
    for (int pass = 0; pass < 2; ++pass)
      for (const std::vector<double> &u : q) {
        const double d = Dot(u, v);
        for (size_t k = 0; k < n; ++k) v[k] -= d * u[k];
      }
    const double norm = std::sqrt(Dot(v, v));
    if (!(norm > 1e-8 * before)) continue;
    for (double &e : v) e /= norm;
    q.push_back(std::move(v));
  }
  const size_t m = q.size();
  // The nearest point is x(l) = clamp(a - Q^T l) at the multipliers l that maximise the dual
  // function D(l) = |x(l) - a|^2 / 2 + l . Q x(l), concave with gradient Q x(l): found by Newton
  // steps over the components left free, each shortened until D rises as it should. Where no
  // point exists D grows without end and its gradient stays away from zero.
  std::vector<double> l(m, 0.0), x(n), f(m);
  const auto at = [&](const std::vector<double> &mult, std::vector<double> &xs, std::vector<double> &fs) {
    double dual = 0.0;
    for (size_t k = 0; k < n; ++k) {
      double v = a[k];
      for (size_t j = 0; j < m; ++j) v -= mult[j] * q[j][k];
      xs[k] = std::clamp(v, lo[k], hi[k]);
      dual += (xs[k] - a[k]) * (xs[k] - a[k]) / 2;
    }
    for (size_t j = 0; j < m; ++j) fs[j] = Dot(q[j], xs), dual += mult[j] * fs[j];
    return dual;
  };
  const double tolerance = 1e-9 * scale * std::sqrt(static_cast<double>(n) + 1.0);
  double dual = at(l, x, f);
  std::vector<double> trialL(m), trialX(n), trialF(m), step;
  for (int iteration = 0; iteration < 500 && std::sqrt(Dot(f, f)) > tolerance; ++iteration) {
    std::vector<double> h(m * m, 0.0);
    for (size_t k = 0; k < n; ++k) {
      double v = a[k];
      for (size_t j = 0; j < m; ++j) v -= l[j] * q[j][k];
      if (!(v > lo[k] && v < hi[k])) continue;
      for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j) h[i * m + j] += q[i][k] * q[j][k];
    }
    // With fewer components free than motions the system is singular: a shift keeps the step
    // finite, the shortening then sizes it.
    for (size_t i = 0; i < m; ++i) h[i * m + i] += 1e-10;
    if (!SolveSmall(h, f, m, step)) step = f;
    const double rise = Dot(f, step);
    bool moved = false;
    for (double t = 1.0; t > 1e-30 && !moved; t /= 2) {
      for (size_t j = 0; j < m; ++j) trialL[j] = l[j] + t * step[j];
      const double d = at(trialL, trialX, trialF);
      if (d >= dual + 1e-4 * t * rise) moved = true, dual = d;
    }
    if (!moved) break;
    l.swap(trialL), x.swap(trialX), f.swap(trialF);
  }
  const double residual = std::sqrt(Dot(f, f));
  if (!(residual <= tolerance)) return std::nullopt;
  return x;
}

void RefuseUnbalancedGradient() {
  double force = 0;
  if (RigidMotionChangesEnergy() || QuantumInfo.rMagneticField != 0.0 || !GradientNetForce(&force)) return;
  // A non-finite gradient is refused with the results' own text.
  if (!std::isfinite(force) || force < kGradientBalanceLimit) return;
  szErrorFileGlobal = kSendResultsFile;
  _Error(kEmdUnbalancedGradient, force, kGradientBalanceLimit);
}
