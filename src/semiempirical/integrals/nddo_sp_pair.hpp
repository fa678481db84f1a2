// The NDDO pair driver for two atoms without d orbitals: the block of two-centre two-electron
// integrals in the molecular frame, the electron-core attraction vectors and the core-core
// repulsion of one ordered pair (A, B). Coordinates in angstrom, energies in eV.
#pragma once

#include "semiempirical/frame/params.hpp"

// Rotation rows of the pair vector d = A - B of length R: X the unit sigma axis (from B to A),
// Y and Z the two pi axes. Within 1e-8 of the z axis (|X_z| > 0.99999999) Y and Z are the
// molecular y and x axes made orthonormal to X, which on the axis itself are (0, 1, 0) and
// (1, 0, 0).
void NddoSpFrame(const double d[3], double R, double X[3], double Y[3], double Z[3]);

// The pair (A, B) under the method code: writes the block (nA x nB values, A's distribution
// outer; one value for MINDO/3 and for coincident atoms) at destination and advances *offset by
// its size; sets *coreCore; fills e1b (A's distributions attracted by B's core) and e2a (B's by
// A's core), 10 entries each; ri receives the 22 local integrals (not on the MINDO/3 and
// coincident paths). A reverseOffset of 0 or more is the offset in g of the block stored for
// (B, A), which is then copied transposed instead of rotated.
void NDDO2Cen2EleSP(int method, const AtomParams &A, const AtomParams &B, const double xyzA[3],
                    const double xyzB[3], int *offset, double *coreCore, double e1b[10],
                    double e2a[10], double *destination, double ri[22], int reverseOffset);
