/*
 * Names the irreducible representation of a transition dipole from the molecule's geometry.
 * TransitionSymmetry answers C1 and Ci from the group name; for the other groups it builds the
 * inertia tensor about the centre of mass, has Eigen3 diagonalise it, and tests each principal
 * axis with Symmetric for a two-fold rotation and a mirror plane. The label follows from the axis
 * the dipole lies along or is normal to. Where the group alone does not fix which axis is x or z,
 * OnAxis, InPlane and Most settle it by counting atoms, and a tie yields no label.
 */
#include "frontend/transition_symmetry.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "frontend/job.hpp"

namespace frontend {

namespace {

using Vec = std::array<double, 3>;

double Dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

constexpr double kPositionTolerance = 0.05;  // A: atoms that map onto each other under an operation
// Equals an angle of about 8.1 degrees. Two perpendicular axes cannot both pass, because the
// squared cosines add up to at most 1 and 0.99 squared is already 0.98.
constexpr double kAlong = 0.99;              // |cos| of a dipole along an axis

// Eigenvectors of a symmetric 3x3 matrix by Jacobi rotations; columns of v, values in d.
void Eigen3(double a[3][3], double d[3], double v[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1 : 0;
  // Each rotation zeroes one off-diagonal element but may revive another, so the sweeps repeat
  // until their squares have all but vanished, 50 times at most. The matrix a is overwritten.
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (off < 1e-30) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (std::fabs(a[p][q]) < 1e-300) continue;
        // t is the tangent of the rotation angle, taken as the smaller root so that the angle
        // stays within 45 degrees. With both diagonal elements 2 and a[p][q] = 1, theta is 0, t is
        // 1, and the diagonal becomes 1 and 3.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        // Works on the columns just changed above; the two loops together give the transposed
        // rotation times a times the rotation, which keeps a symmetric.
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  // The values are not sorted: d[k] belongs to column k of v, in whatever order the rotations left
  // them. Callers must not take an index for a rank.
  for (int i = 0; i < 3; ++i) d[i] = a[i][i];
}

// Entry i of r and of z describe the same atom.
struct Frame {
  std::vector<Vec> r;  // positions from the centre of mass
  std::vector<int> z;
  Vec axis[3];         // principal axes
};

enum class Op { kRotation, kReflection };

Vec Apply(Op op, const Vec &e, const Vec &p) {
  // e must have unit length. The rotation is by 180 degrees and keeps the part of p along e; the
  // reflection reverses just that part. For e = (0, 0, 1) and p = (1, 2, 3) they give (-1, -2, 3)
  // and (1, 2, -3).
  const double s = Dot(p, e);
  Vec out;
  for (int c = 0; c < 3; ++c) out[c] = op == Op::kRotation ? 2 * s * e[c] - p[c] : p[c] - 2 * s * e[c];
  return out;
}

bool Symmetric(const Frame &f, Op op, const Vec &e) {
  // The operation holds when each atom's image falls within the tolerance of an atom of the same
  // element. That may be the atom itself, if it lies on the axis or in the plane.
  for (size_t i = 0; i < f.r.size(); ++i) {
    const Vec q = Apply(op, e, f.r[i]);
    bool found = false;
    for (size_t j = 0; j < f.r.size() && !found; ++j) {
      if (f.z[j] != f.z[i]) continue;
      const double dx = q[0] - f.r[j][0], dy = q[1] - f.r[j][1], dz = q[2] - f.r[j][2];
      found = dx * dx + dy * dy + dz * dz < kPositionTolerance * kPositionTolerance;
    }
    if (!found) return false;
  }
  return true;
}

// Atoms on the line along e, and in the plane normal to e.
int OnAxis(const Frame &f, const Vec &e) {
  int n = 0;
  for (const Vec &p : f.r) {
    // By Pythagoras, the squared distance from the line is the squared length less the squared
    // part along e.
    const double s = Dot(p, e);
    n += Dot(p, p) - s * s < kPositionTolerance * kPositionTolerance ? 1 : 0;
  }
  return n;
}
int InPlane(const Frame &f, const Vec &normal) {
  int n = 0;
  for (const Vec &p : f.r) n += std::fabs(Dot(p, normal)) < kPositionTolerance ? 1 : 0;
  return n;
}

// The index of the one axis (of those listed) holding the most, -1 on a tie.
int Most(const int counts[3], const std::vector<int> &among) {
  // A higher count clears the tie, so just a tie for first place matters: counts 2, 2, 3 give
  // index 2, while 3, 1, 3 give -1.
  int best = -1, bestCount = -1;
  bool tie = false;
  for (int k : among) {
    if (counts[k] > bestCount) {
      best = k;
      bestCount = counts[k];
      tie = false;
    } else if (counts[k] == bestCount) {
      tie = true;
    }
  }
  return tie ? -1 : best;
}

}  // namespace

std::string TransitionSymmetry(const InputMolecule &m, const std::string &pointGroup, const double dipole[3], std::string *why) {
  std::string g;
  for (char c : pointGroup)
    if (c != ' ' && c != '\0') g += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string named = pointGroup.substr(0, pointGroup.find_last_not_of(" ") + 1);
  auto untold = [&](const std::string &reason) {
    if (why) *why = reason;
    return std::string();
  };
  const Vec mu{dipole[0], dipole[1], dipole[2]};
  const double len = std::sqrt(Dot(mu, mu));
  // Written as !(len > 0) so that a NaN length is refused too.
  if (m.atoms.empty() || !(len > 0) || !std::isfinite(len)) return untold("no transition dipole");
  const bool known = g == "C1" || g == "CI" || g == "CS" || g == "C2" || g == "C2H" || g == "C2V" || g == "D2" || g == "D2H";
  if (!known) return untold("told only in the groups C1, Ci, Cs, C2, C2h, C2v, D2 and D2h, not in " + named);
  // These two need no axes: C1 has a single representation, and a dipole changes sign under the
  // inversion of Ci, hence u.
  if (g == "C1") return "A";
  if (g == "CI") return "Au";

  Frame f;
  double total = 0;
  Vec com{0, 0, 0};
  for (const InputAtom &a : m.atoms) {
    const double w = ElementMass(a.z) > 0 ? ElementMass(a.z) : 1.0;
    com[0] += w * a.x;
    com[1] += w * a.y;
    com[2] += w * a.z_;
    total += w;
  }
  for (double &c : com) c /= total;
  double I[3][3] = {};
  for (const InputAtom &a : m.atoms) {
    const double w = ElementMass(a.z) > 0 ? ElementMass(a.z) : 1.0;
    const Vec p{a.x - com[0], a.y - com[1], a.z_ - com[2]};
    f.r.push_back(p);
    f.z.push_back(a.z);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) I[i][j] += w * ((i == j ? Dot(p, p) : 0) - p[i] * p[j]);
  }
  double d[3], v[3][3];
  Eigen3(I, d, v);
  // Moments closer than a thousandth of the largest leave their axes free to turn in a plane, as
  // in a linear molecule: 100, 100.05 and 180 are refused, the limit being 0.18. The floor of
  // 1e-12 makes a single atom, with three zero moments, fail here as well.
  const double scale = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2]), 1e-12});
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (std::fabs(d[i] - d[j]) < 1e-3 * scale) return untold("the molecule is a symmetric top: its axes are not fixed");
  for (int k = 0; k < 3; ++k) f.axis[k] = Vec{v[0][k], v[1][k], v[2][k]};

  // The principal axis the dipole lies along (-1: none), and whether it is perpendicular to one.
  int along = -1;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(Dot(mu, f.axis[k])) > kAlong * len) along = k;
  // Within the same angle of the plane normal to axis k as "along" allows of an axis.
  auto perpendicular = [&](int k) { return std::fabs(Dot(mu, f.axis[k])) < std::sqrt(1 - kAlong * kAlong) * len; };

  const std::string notFound = "the symmetry elements of " + named + " were not found among the molecule's principal axes";
  const std::string offAxis = "the transition dipole lies along none of the two-fold axes of " + named + " (within 8 degrees)";
  const std::string offNormal = "the transition dipole lies neither along nor normal to the symmetry axis of " + named + " (within 8 degrees)";
  const std::string open = "the conventions of " + named + " leave its axes open for this molecule";
  bool c2[3], mirror[3];
  for (int k = 0; k < 3; ++k) {
    c2[k] = Symmetric(f, Op::kRotation, f.axis[k]);
    mirror[k] = Symmetric(f, Op::kReflection, f.axis[k]);
  }
  // The index of the one flag set; -1 for none and also for several, since the axis would then be
  // ambiguous.
  auto only = [](const bool flags[3]) {
    int found = -1, n = 0;
    for (int k = 0; k < 3; ++k)
      if (flags[k]) {
        found = k;
        ++n;
      }
    return n == 1 ? found : -1;
  };

  if (g == "CS") {
    const int k = only(mirror);
    if (k < 0) return untold(notFound);
    // Reflection reverses a dipole along the plane's normal (A\") and leaves one in the plane
    // unchanged (A').
    if (along == k) return "A\"";
    return perpendicular(k) ? "A'" : untold(offNormal);
  }
  if (g == "C2" || g == "C2H") {
    const int k = only(c2);
    if (k < 0) return untold(notFound);
    const bool h = g == "C2H";
    // The rotation leaves a dipole along the axis unchanged (A) and reverses one normal to it (B).
    // In C2h it is odd under inversion as well, which adds the u.
    if (along == k) return h ? "Au" : "A";
    return perpendicular(k) ? (h ? "Bu" : "B") : untold(offNormal);
  }
  if (g == "C2V") {
    const int k = only(c2);
    if (k < 0) return untold(notFound);
    if (along < 0) return untold(offAxis);
    if (along == k) return "A1";
    // x is normal to the mirror plane that holds the most atoms (the molecular plane of a planar
    // molecule), which is then yz.
    const int j1 = (k + 1) % 3, j2 = (k + 2) % 3;
    int counts[3] = {0, 0, 0};
    counts[j1] = InPlane(f, f.axis[j1]);
    counts[j2] = InPlane(f, f.axis[j2]);
    // In water the plane of the molecule holds 3 atoms and the other mirror plane 1, so x is the
    // normal of the molecular plane: a dipole along it is B1, one in the plane across the axis B2.
    const int x = Most(counts, {j1, j2});
    if (x < 0) return untold(open);
    return along == x ? "B1" : "B2";
  }
  if (g == "D2" || g == "D2H") {
    if (!(c2[0] && c2[1] && c2[2])) return untold(notFound);
    if (along < 0) return untold(offAxis);
    // z runs through the most atoms; x is normal to the plane holding the most atoms.
    int onAxis[3], inPlane[3];
    for (int k = 0; k < 3; ++k) {
      onAxis[k] = OnAxis(f, f.axis[k]);
      inPlane[k] = InPlane(f, f.axis[k]);
    }
    // In ethylene the C=C axis holds 2 atoms and the others none, so it becomes z. The molecular
    // plane then holds 6 atoms against 2, so its normal is x.
    const int z = Most(onAxis, {0, 1, 2});
    if (z < 0) return untold(open);
    const int a = (z + 1) % 3, b = (z + 2) % 3;
    const int x = Most(inPlane, {a, b});
    if (x < 0) return untold(open);
    const std::string u = g == "D2H" ? "u" : "";
    if (along == z) return "B1" + u;
    return (along == x ? "B3" : "B2") + u;
  }
  return untold(notFound);
}

}  // namespace frontend
