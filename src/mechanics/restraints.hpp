// The single-restraint routines behind EDRestraint and AtomDRestraint. Atoms are 0-based and
// must lie in the molecule (the callers check). Each routine returns the restraint energy
// (kcal/mol) and adds each given atom's gradient (kcal/(mol A)) into its non-null target, three
// doubles. When block is non-null and exactly one target is given, that atom's first
// derivatives and 3x3 block of second derivatives are also added to *block.
#pragma once
#include <cstdint>

#include "mechanics/dihedral_geometry.hpp"
#include "mechanics/terms.hpp"

namespace mech {

// Tether of atom a to a point: k r^2, r the (imaged) distance from the atom to the point.
double EDTether(int32_t a, const Vec3 &point, double *g, double k, AtomDeriv *block);

// Distance restraint k (r - r0)^2. A fixed atom gets no gradient, whatever its target.
double EDStretch(int32_t a1, int32_t a2, double *g1, double *g2, double k, double r0, AtomDeriv *block);

// Angle restraint k (theta - theta0)^2, theta the angle at a2 in radians.
double EDBend(int32_t a1, int32_t a2, int32_t a3, double *g1, double *g2, double *g3, double k, double theta0,
              AtomDeriv *block);

// Dihedral restraint k D^2, D = phi - phi0 reduced into [-pi, pi], phi the dihedral a1-a2-a3-a4
// in radians (signed when fSigned is non-zero, else its magnitude). A dihedral whose first or
// last three atoms are in a line is undefined and contributes nothing.
double EDImproper(int32_t a1, int32_t a2, int32_t a3, int32_t a4, double *g1, double *g2, double *g3, double *g4,
                  double k, double phi0, int32_t fSigned, AtomDeriv *block);

// Second derivatives of cos(phi) with respect to the coordinates of atom which (0 to 3) of the
// dihedral with bond vectors r12 = x2 - x1, r23 = x3 - x2, r34 = x4 - x3: xx, xy, xz, yy, yz, zz
// into out (zeros when a normal is degenerate).
void d2Phi(int which, double out[6], const Vec3 &r12, const Vec3 &r23, const Vec3 &r34);

}  // namespace mech
