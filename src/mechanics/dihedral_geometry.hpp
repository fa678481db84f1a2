// Internal coordinates with their exact first and second derivatives with respect to the
// Cartesian coordinates of one atom: the cosine of a dihedral angle (torsion term), the signed
// dihedral angle and the bond angle (restraints). Each value is carried with its gradient and
// its 3x3 block of second derivatives, so that a term can chain its own energy function onto it.
// The small vector helpers and the atom position / imaged difference are shared by the other
// terms (as mech::geom::X or mech::X).
#pragma once
#include <array>

namespace mech::geom {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;  // row-major

inline Vec3 Sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 Add(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 Scaled(const Vec3 &a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double Dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 Cross(const Vec3 &a, const Vec3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A function of one atom's position: its value, gradient and Hessian block there.
struct Local3 {
  double v = 0;
  Vec3 g{};
  Mat3 H{};
};

// Difference vector a - b of two positions, through the nearest image when the box is on.
Vec3 ImagedDifference(const Vec3 &a, const Vec3 &b);
// Position of the 0-based atom i.
Vec3 AtomPosition(int i);

// Below, b1 = x1 - x0, b2 = x2 - x1, b3 = x3 - x2 are the bond vectors of the chain x0-x1-x2-x3
// and `which` (0 to 3) the atom whose coordinates the derivatives are taken with respect to.
// Normal vectors whose squared length is at most this are degenerate (three atoms in a line).
inline constexpr double kDegenerateNormal2 = 1e-24;

// cos of the dihedral angle, (b1 x b2).(b2 x b3) / (|b1 x b2| |b2 x b3|); false (and c
// untouched) when either normal is degenerate.
bool DihedralCosine(const Vec3 &b1, const Vec3 &b2, const Vec3 &b3, int which, Local3 *c);

// The signed dihedral angle in (-pi, pi], negative when b1.(b2 x b3) < 0; false when either
// normal is degenerate (the angle is then undefined).
bool DihedralAngle(const Vec3 &b1, const Vec3 &b2, const Vec3 &b3, int which, Local3 *phi);

// The angle between e1 = x0 - x1 and e2 = x2 - x1 at the vertex x1, in [0, pi]; `which` is 0,
// 1 (vertex) or 2. False when the three atoms are in a line or two coincide: the angle is 0
// or pi there and has no derivative (theta then holds the angle and zero derivatives).
bool BondAngle(const Vec3 &e1, const Vec3 &e2, int which, Local3 *theta);

}  // namespace mech::geom

namespace mech {
// The vector types and the position helpers are also known in mech itself.
using geom::AtomPosition;
using geom::Cross;
using geom::Dot;
using geom::ImagedDifference;
using geom::Mat3;
using geom::Vec3;
}  // namespace mech
