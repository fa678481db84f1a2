// Derivatives of the overlap blocks and the resonance part of the analytic gradient.
//
// Block derivatives are taken with respect to the coordinates of B (the pair vector B - A); the
// derivative with respect to A is their negative. Layout of a block as in overlap.hpp.
#pragma once

#include "semiempirical/integrals/overlap.hpp"

// The direction matrix of OverlapTransformMatrix and its derivatives with respect to the
// components of B - A. Near the z axis the local x' and y' axes are taken from a frame that
// stays smooth across the axis (the block does not depend on that choice), so the derivatives
// stay finite and exact there.
void OverlapTransformMatrixXYZ(const double posA[3], const double posB[3], double R, int nA, int nB,
                               double T[75], double Tx[75], double Ty[75], double Tz[75]);

// The block of DiatomOverlapIntegrals and its derivatives dx, dy, dz with respect to B's
// coordinates (bohr^-1), d functions in block order; the same zero-block rules.
void DiatomOverlapIntegralsXYZ(const OverlapShells &a, const OverlapShells &b,
                               const double posA[3], const double posB[3], double block[81],
                               double dx[81], double dy[81], double dz[81], double A[20],
                               double B[20]);

// DoubleZetaOverlap applied to three blocks at once.
void DoubleZetaOverlapXYZ(int flag, double ca, double cb, const double ux[81], const double uy[81],
                          const double uz[81], double sx[81], double sy[81], double sz[81]);

// Resonance part of the gradient. Dx, Dy, Dz (count rows of sys.total doubles each, in the
// layout of the overlap matrix; the SCF arrays s, fa and paold1 serve here) receive the
// derivatives of the resonance elements H(mu, nu) with respect to the coordinates of the atom
// that owns row mu; gx, gy, gz (one entry per atom of the node's range, 0-based from
// sys.nodeBegin) are set to sum over mu of that atom and all nu of 2 P(mu, nu) D(mu, nu).
// NDDO family in eV/A, the CNDO, INDO and ZINDO family in hartree/bohr. Returns 0.
int MyOverlapDerivatives(const OverlapSystem &sys, const double *P, int count, double *Dx,
                         double *Dy, double *Dz, double *gx, double *gy, double *gz);
