// Restraints: a tether of an atom to a point and harmonic restraints on a distance, a bond angle
// and a dihedral angle, k (value - target)^2 with no factor 1/2. EDRestraint adds them to the
// total energy and the gradient of the whole molecule; AtomDRestraint adds one atom's first
// derivatives and 3x3 block to e_derivatives.
#include "mechanics/restraints.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "lib/util/format.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/system_log.hpp"

namespace mech {

using namespace geom;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Free(int32_t a) { return e_molinfo.fixed[static_cast<size_t>(a)] == 0; }

double *GradientOf(int32_t a) { return &gradient[3 * static_cast<size_t>(a)]; }

// Adds first derivatives g and the block H to *block.
void AddToBlock(AtomDeriv *block, const Vec3 &g, const Mat3 &H) {
  block->dx += g[0], block->dy += g[1], block->dz += g[2];
  block->dxx += H[0], block->dxy += H[1], block->dxz += H[2];
  block->dyy += H[4], block->dyz += H[5], block->dzz += H[8];
}

// Adds the derivatives of E = k D^2, D = q - target, through the coordinate q of one atom:
// gradient 2 k D dq into target g, and with block also 2 k dq dq^T + 2 k D d2q.
void AddHarmonic(const Local3 &q, double k, double D, double *g, AtomDeriv *block) {
  Vec3 grad;
  for (int i = 0; i < 3; ++i) {
    grad[i] = 2 * k * D * q.g[i];
    g[i] += grad[i];
  }
  if (block == nullptr) return;
  Mat3 H;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) H[3 * i + j] = 2 * k * q.g[i] * q.g[j] + 2 * k * D * q.H[3 * i + j];
  AddToBlock(block, grad, H);
}

// Block requested and exactly one target given.
bool OneTarget(AtomDeriv *block, std::initializer_list<const double *> targets) {
  return block != nullptr && std::count_if(targets.begin(), targets.end(), [](const double *t) { return t; }) == 1;
}

// k (r - r0)^2 for the difference d = x1 - x2: gradient m d on atom 1 and -m d on atom 2.
double Stretch(const Vec3 &d, double k, double r0, double *g1, double *g2, AtomDeriv *block) {
  const double r2 = Dot(d, d), r = std::sqrt(r2);
  char line[128];
  FormatTo(line, sizeof line, "r0=%lf k=%lf r=%lf", r0, k, r);
  SystemLogDebug(line);
  const double m = r0 == 0 ? 2 * k : 2 * k * (r - r0) / std::max(r, 1e-12);
  for (int i = 0; i < 3; ++i) {
    if (g1) g1[i] += m * d[i];
    if (g2) g2[i] -= m * d[i];
  }
  if (OneTarget(block, {g1, g2})) {
    // The Hessian of k (r - r0)^2 is m I + (2k - m) d d^T / r^2; 2k I for r0 = 0.
    const double u = r0 == 0 ? 0.0 : (2 * k - m) / std::max(r2, 1e-12);
    Mat3 H;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) H[3 * i + j] = (i == j ? m : 0.0) + u * d[i] * d[j];
    AddToBlock(block, Scaled(d, g1 ? m : -m), H);
  }
  return k * (r - r0) * (r - r0);
}

// D reduced into [-pi, pi].
double ReducedAngle(double D) {
  D = std::fmod(D, 2 * kPi);
  if (D < -kPi) D += 2 * kPi;
  else if (D > kPi) D -= 2 * kPi;
  return D;
}

// A record that can be evaluated: a known kind whose atoms lie in the molecule, each named
// once, with finite constants.
bool Usable(const RestraintRecord &r) {
  if (r.kind < kTether || r.kind > kTorsion) return false;
  const int count = kRestraintAtoms[r.kind];
  for (int i = 0; i < count; ++i) {
    if (r.atoms[i] < 0 || r.atoms[i] >= e_molinfo.natoms) return false;
    for (int j = 0; j < i; ++j)
      if (r.atoms[i] == r.atoms[j]) return false;
  }
  if (!std::isfinite(r.rForceConstant) || !std::isfinite(r.rTarget)) return false;
  return r.kind != kTether || (std::isfinite(r.rTargetY) && std::isfinite(r.rTargetZ));
}

Vec3 TetherPoint(const RestraintRecord &r) { return {r.rTarget, r.rTargetY, r.rTargetZ}; }

// Evaluates one record. Each atom's target comes from target(atom), null for none; the block
// goes to e_derivatives when block is set.
template <class TargetOf>
double Evaluate(const RestraintRecord &r, TargetOf target, AtomDeriv *block) {
  const int32_t *a = r.atoms;
  const double k = r.rForceConstant, t = r.rTarget;
  switch (r.kind) {
    case kTether: return EDTether(a[0], TetherPoint(r), target(a[0]), k, block);
    case kDistance: return EDStretch(a[0], a[1], target(a[0]), target(a[1]), k, t, block);
    case kAngle: return EDBend(a[0], a[1], a[2], target(a[0]), target(a[1]), target(a[2]), k, t, block);
    default:
      return EDImproper(a[0], a[1], a[2], a[3], target(a[0]), target(a[1]), target(a[2]), target(a[3]), k, t, 1,
                        block);
  }
}

template <class F>
void ForEachUsableRestraint(F f) {
  for (const std::vector<RestraintRecord> &list : preRestraint)
    for (const RestraintRecord &r : list)
      if (Usable(r)) f(r);
}

}  // namespace

double EDTether(int32_t a, const Vec3 &point, double *g, double k, AtomDeriv *block) {
  // The point is a fixed partner at target distance 0.
  return Stretch(ImagedDifference(AtomPosition(a), point), k, 0.0, g, nullptr, block);
}

double EDStretch(int32_t a1, int32_t a2, double *g1, double *g2, double k, double r0, AtomDeriv *block) {
  if (!Free(a1)) g1 = nullptr;
  if (!Free(a2)) g2 = nullptr;
  return Stretch(ImagedDifference(AtomPosition(a1), AtomPosition(a2)), k, r0, g1, g2, block);
}

double EDBend(int32_t a1, int32_t a2, int32_t a3, double *g1, double *g2, double *g3, double k, double theta0,
              AtomDeriv *block) {
  const Vec3 vertex = AtomPosition(a2);
  const Vec3 e1 = ImagedDifference(AtomPosition(a1), vertex), e2 = ImagedDifference(AtomPosition(a3), vertex);
  // Two atoms in one place: the angle is taken as a right angle, without derivatives.
  if (Dot(e1, e1) < 1e-12 || Dot(e2, e2) < 1e-12) return k * (kPi / 2 - theta0) * (kPi / 2 - theta0);
  Local3 theta;
  const bool bent = BondAngle(e1, e2, 0, &theta);
  const double D = theta.v - theta0;
  // In a line the angle has no derivative (any bending direction lowers it alike).
  if (bent) {
    AtomDeriv *one = OneTarget(block, {g1, g2, g3}) ? block : nullptr;
    double *g[3] = {g1, g2, g3};
    for (int i = 0; i < 3; ++i) {
      if (g[i] == nullptr) continue;
      if (i > 0) BondAngle(e1, e2, i, &theta);
      AddHarmonic(theta, k, D, g[i], one);
    }
  }
  return k * D * D;
}

double EDImproper(int32_t a1, int32_t a2, int32_t a3, int32_t a4, double *g1, double *g2, double *g3, double *g4,
                  double k, double phi0, int32_t fSigned, AtomDeriv *block) {
  const Vec3 x1 = AtomPosition(a1), x2 = AtomPosition(a2), x3 = AtomPosition(a3), x4 = AtomPosition(a4);
  const Vec3 r12 = ImagedDifference(x2, x1), r23 = ImagedDifference(x3, x2), r34 = ImagedDifference(x4, x3);
  Local3 phi;
  if (!DihedralAngle(r12, r23, r34, 0, &phi)) return 0;
  const double sign = fSigned == 0 && phi.v < 0 ? -1.0 : 1.0;
  const double D = ReducedAngle(sign * phi.v - phi0);
  AtomDeriv *one = OneTarget(block, {g1, g2, g3, g4}) ? block : nullptr;
  double *g[4] = {g1, g2, g3, g4};
  for (int i = 0; i < 4; ++i) {
    if (g[i] == nullptr) continue;
    DihedralAngle(r12, r23, r34, i, &phi);
    for (double &v : phi.g) v *= sign;
    for (double &v : phi.H) v *= sign;
    AddHarmonic(phi, k, D, g[i], one);
  }
  return k * D * D;
}

void d2Phi(int which, double out[6], const Vec3 &r12, const Vec3 &r23, const Vec3 &r34) {
  Local3 c;
  if (!DihedralCosine(r12, r23, r34, which, &c)) c = Local3{};
  const int k[6] = {0, 1, 2, 4, 5, 8};
  for (int i = 0; i < 6; ++i) out[i] = c.H[k[i]];
}

void EDRestraint() {
  const int32_t n = e_molinfo.natoms;
  e_restraintEnergy.fill(0.0);
  if (n <= 0 || gradient.size() < 3 * static_cast<size_t>(n)) return;
  ForEachUsableRestraint([](const RestraintRecord &r) {
    const int count = kRestraintAtoms[r.kind];
    if (std::none_of(r.atoms, r.atoms + count, Free)) return;
    const double e = Evaluate(r, [](int32_t a) { return Free(a) ? GradientOf(a) : nullptr; }, nullptr);
    e_results.rTotal += e;
    e_restraintEnergy[static_cast<size_t>(r.kind)] += e;
  });
}

void AtomDRestraint(int32_t atomIndex) {
  if (atomIndex < 0 || atomIndex >= e_molinfo.natoms || !Free(atomIndex)) return;
  ForEachUsableRestraint([atomIndex](const RestraintRecord &r) {
    const int count = kRestraintAtoms[r.kind];
    if (std::find(r.atoms, r.atoms + count, atomIndex) == r.atoms + count) return;
    double scratch[3] = {0, 0, 0};
    Evaluate(r, [&](int32_t a) { return a == atomIndex ? scratch : nullptr; }, &e_derivatives);
  });
}

}  // namespace mech
