// NDDO two-centre two-electron integrals over s and p orbitals in the local frame of a pair, by
// the point-multipole model, with their distance derivatives; and the transposed copy of a
// block already stored for the reverse pair.
//
// Local frame: atom A at the origin, the sigma axis pointing from B towards A (B at -R on it),
// pi and pi' perpendicular. An integral (mu nu | lambda kappa) has A's distribution first.
// Parameters come from each atom's NDDO row (slots 20 to 24: charge separations in bohr and
// additive terms stored as 1/(2 rho)); an atom with 2 orbitals or fewer is s-only.
#pragma once

#include "semiempirical/frame/params.hpp"

// Number of charge distributions of an atom with natorb orbitals: 1, 10 or 45 for 1, 4 or 9
// orbitals, 0 for any other count.
int NddoDistributions(int natorb);

// The 22 local integrals ri (eV, order (ss|ss), (s sigma|ss), ... as in ri[0..21]) of the pair
// at R angstrom, and the electron-core products rcore (eV): Z_B ri[0..3], then Z_A ri[0], ri[4],
// ri[10], ri[11]. Integrals the kinds of the two atoms leave out are 0.
void NddoMulIntSp(const AtomParams &A, const AtomParams &B, double R, double ri[22],
                  double rcore[8]);

// The same integrals and products with their derivatives, each multiplied by the factor cx, cy
// or cz (callers pass the unit vector from B to A, so that the results are derivatives with
// respect to A's coordinates, eV per angstrom).
void mndoderivative(const AtomParams &A, const AtomParams &B, double R, double cx, double cy,
                    double cz, double ri[22], double drix[22], double driy[22], double driz[22],
                    double rcore[8], double drcorex[8], double drcorey[8], double drcorez[8]);

// Writes the block of the pair (A, B) as the transpose of the block stored at g + offset for
// the pair (B, A): destination[i nB + j] = g[offset + j nA + i]; count = nA nB.
void wValues(const AtomParams &A, const AtomParams &B, double *destination, int offset,
             int *count);

// The same from the derivative buffers gx, gy, gz, negated (the block depends only on A - B).
void dwValues(const AtomParams &A, const AtomParams &B, double *dx, double *dy, double *dz,
              int offset, int *count);
