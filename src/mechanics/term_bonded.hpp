// Shared pieces of the bonded terms (stretch, bend, stretch-bend, out-of-plane bend): small
// 3-vector and 3x3 helpers, the bond geometry of the moving atom that the stretch derivatives
// leave for the bend derivatives, the derivatives of an angle from its two vectors, and the
// entry points of the three blocks of drang. Private to term_*.cpp of the bonded terms.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>

#include "lib/util/error.hpp"

namespace mech::bonded {

inline constexpr EMD kEmdAtomsCoincide = 0xf040;  // "Two or more atoms are in the same position."
inline constexpr EMD kEmdNoBendConstant = 0x1080;  // centre atom, three words

// Shorter than this (Angstrom) a bond has no direction: its atoms are taken to coincide.
inline constexpr double kMinBond = 1e-10;

// Degrees per radian as the force field rounds it, and its fourth power.
inline constexpr double kRadToDeg = 57.29577951;
inline constexpr double kRadToDeg4 = 10776817.529358402;

using Vec3 = std::array<double, 3>;
// Row-major 3x3 matrix; as a Jacobian, element (r, c) is the derivative of component r with
// respect to coordinate c of the moving atom.
using Mat3 = std::array<double, 9>;
// Second derivatives of a vector with respect to the moving atom: element r*9 + i*3 + j is
// d2 v_r / dx_i dx_j.
using Ten3 = std::array<double, 27>;

inline constexpr Mat3 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr Mat3 kZero3 = {};

inline Vec3 operator-(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator+(const Vec3 &a, const Vec3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator*(double s, const Vec3 &a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double Dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Norm(const Vec3 &a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Cross(const Vec3 &a, const Vec3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The cubic switch of the stretch at deviation dr: 1 up to csOn, falling smoothly to 0 at csOff.
double CubicSwitch(double dr);

// The first two characters of the 1-based atom's type name are what the tables print.
const char *TypeName(int32_t atom1);

// Position of the 0-based atom.
Vec3 Position(int32_t atomIndex);
// to - from, through the nearest image when the periodic box is on.
Vec3 Difference(const Vec3 &to, const Vec3 &from);

// Adds the gradient g and the symmetric block h (full 3x3) into e_derivatives.
void AddDerivatives(const Vec3 &g, const Mat3 &h);

// Derivatives with respect to the moving atom of the cosine of the angle between a and b,
// given the Jacobians ja, jb of the two vectors and, where not null, their second derivatives.
// Needs |a| and |b| above zero. Returns the cosine.
double CosineDerivatives(const Vec3 &a, const Vec3 &b, const Mat3 &ja, const Mat3 &jb, const Ten3 *ha,
                         const Ten3 *hb, Vec3 &dcos, Mat3 &d2cos);
// Turns derivatives of cos(theta) into derivatives of theta, given cos(theta) and a sine above
// zero: dtheta = -dcos/sin, d2theta = -(d2cos + cos dtheta dtheta^T)/sin.
void ThetaFromCosine(double cosine, double sine, const Vec3 &dcos, const Mat3 &d2cos, Vec3 &dth, Mat3 &d2th);

// The bond geometry of the moving atom, slot by slot (slot k of block b at b*12 + k of e_dran):
// the vectors from each neighbour to the moving atom.
extern std::array<Vec3, 12> derivr;

// The three blocks of drang for the 0-based moving atom.
void StretchDerivatives(int32_t atomIndex);
void BendAsCentre(int32_t atomIndex);
void BendAsEnd(int32_t atomIndex);

// Trigonal centres (out-of-plane bending): the energy form of the three angles at a centre
// and the derivatives for a moving centre or a moving neighbour.
struct TrigonalAngles {
  // In-plane angle of the slot pairs (0,1), (0,2), (1,2) and the out-of-plane angle of the
  // neighbour in slot k (radians).
  double inPlane[3] = {0, 0, 0};
  double outOfPlane[3] = {0, 0, 0};
};
// v[k] = centre - neighbour k (image-corrected), r[k] = |v[k]|.
TrigonalAngles TrigonalGeometry(const Vec3 v[3], const double r[3]);

// Derivative state of one centre within one drang call: 0 not yet set up, 1 the centre is out
// of the plane of its neighbours (derivatives added), -1 in the plane (ordinary angles).
struct TrigonalState {
  int state = 0;
};
// Moving atom m is the centre; first, second: the angle's neighbours (1-based), third the
// remaining one; n the 1-based angle number. Returns true when the bend of this angle was taken
// over (the centre is out of plane).
bool TrigonalAsCentre(int32_t m, int32_t first, int32_t second, int32_t third, int32_t n, TrigonalState &st);
// Moving atom m (1-based) is a neighbour of centre J; L is the angle's other end, n the 1-based
// number of the angle m-J-L. Returns true when the bend of this angle was taken over.
bool TrigonalAsNeighbour(int32_t m, int32_t J, int32_t L, int32_t n, TrigonalState &st);

// Finds the angle with ends a, b (any order) and this centre in the angle list from the
// 1-based position *index on; on success stores its position there.
bool angcon(int32_t a, int32_t centre, int32_t b, int32_t *index);

// Sextic constants of the bend: per radian^4 and three times that (the derivative form).
double SexticPerRad4();
double SexticDerivative();

}  // namespace mech::bonded
