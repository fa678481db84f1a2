// Derivatives of the NDDO two-centre quantities of one ordered atom pair (A, B) of atoms with s
// or s and p orbitals, with respect to the coordinates of A: the block of two-electron integrals
// (mu nu | lambda sigma) and the electron-core attraction blocks of both atoms. Lengths in
// angstrom, derivatives in eV/A.
//
// Charge distributions of an atom in packed order (s,s), (px,s), (px,px), (py,s), (py,px),
// (py,py), (pz,s), (pz,px), (pz,py), (pz,pz); 1 or 10 of them. A two-electron block holds nA x nB
// values, row-major with A's distributions outer (one value for MINDO/3). Attraction blocks are
// packed lower triangles of the symmetric orbital block, element (i, j), i >= j, at i(i+1)/2 + j.
#pragma once

#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/dual3.hpp"

// The local frame of the pair vector d = A - B with its derivatives with respect to A's x, y, z:
// X the sigma axis d / |d| (from B to A), Y the pi and Z the pi' axis. Away from the z axis
// Y = (-sgn(X_x) X_y, |X_x|, 0) / s and Z = (-X_x X_z / s, -X_y X_z / s, s), s = sqrt(1 - X_z^2);
// within 1e-8 of the axis (|X_z| > 0.99999999) Y and Z are the molecular y and x axes made
// orthonormal to X, so that the derivatives stay those of an orthonormal frame there too.
struct PairFrame {
  Dual3 X[3], Y[3], Z[3];
};
void PairFrameDerivatives(const double d[3], PairFrame &f);

// Six attraction blocks: a[k] for A's distributions attracted by B's core, b[k] for B's by A's
// core, k = x, y, z; 45 entries each so that the d pairs fit too.
struct AttractionDerivatives {
  double a[3][45];
  double b[3][45];
};

// The two-electron block of the pair from the local integrals ri and their derivatives (drix,
// driy, driz: dI/dR times the unit vector from B to A), rotated with the frame f and
// differentiated by the product rule; written at wx, wy, wz. A reverse offset of 0 or more copies
// the negated transpose of the block of (B, A) stored at that offset of gx, gy, gz instead.
// *count receives the number of values written.
void NDDOCoulombDerivative(const AtomParams &A, const AtomParams &B, double *wx, double *wy, double *wz,
                           const PairFrame &f, const double ri[22], const double drix[22], const double driy[22],
                           const double driz[22], int reverse, int *count);

// The pair (A, B) under the method code (3 MINDO/3, the others NDDO): the two-electron block at
// wx, wy, wz, the attraction blocks in e (entries beyond (s,s) only for an atom with 4 orbitals;
// the rest zero), *offset advanced by the block size. Pairs closer than 0.001 A^2 in squared
// distance get a zero block and zero attraction blocks. ri, drix, driy, driz: scratch of 22
// values. R is limited to cap in the NDDO integrals. reverse: as for NDDOCoulombDerivative (not
// used for MINDO/3).
void CoulombDerivative(int method, const AtomParams &A, const AtomParams &B, const double posA[3],
                       const double posB[3], double *wx, double *wy, double *wz, int *offset,
                       AttractionDerivatives &e, double ri[22], double drix[22], double driy[22], double driz[22],
                       double cap, int reverse);
