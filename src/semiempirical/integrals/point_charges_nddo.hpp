// Interaction of a classical point charge with the s and p charge distributions of an NDDO
// atom in a mixed model. The charge B sits in a monopole softened by B's own monopole additive
// term and meets A's distributions through the multipole model of the sp integrals.
//
// Distribution order of A: (s,s), (px,s), (px,px), (py,s), (py,px), (py,py), (pz,s), (pz,px),
// (pz,py), (pz,pz).
#pragma once
#include "semiempirical/frame/params.hpp"

// values[10] (eV): (mu nu|B) of A's distributions with B's unit monopole; *factor: the
// core-core factor 1 + exp(-alphaA R) + exp(-alphaB R) / R. vector: A - B (A), overwritten with
// the unit vector (A - B) / R (its z set to exactly +-1 near the axis). R: |A - B| in A; values
// below 1e-6 A are taken as 1e-6 A.
void NNDOGammaMuB(const AtomParams &A, const AtomParams &B, double vector[3], double R,
                  double values[10], double *factor);

// The same values in values[0..9] and their derivatives with respect to the x, y, z components
// of A - B in values[10 + j], [20 + j], [30 + j] (eV/A); factor[0] and its derivatives in
// factor[1..3] (1/A).
void NNDOGammaMuBDerivative(const AtomParams &A, const AtomParams &B, double vector[3], double R,
                            double values[40], double factor[4]);
