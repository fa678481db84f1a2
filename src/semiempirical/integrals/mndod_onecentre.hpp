// One-centre two-electron terms of NDDO atoms with d orbitals: the 58 distinct one-centre
// integrals of an element from its Slater-Condon parameters, the full one-centre integral block,
// and their contribution to a Fock matrix.
//
// Orbital order of a nine-orbital atom: s, px, py, pz, z2, xz, yz, x2-y2, xy.
#pragma once
#include "semiempirical/frame/params.hpp"

// Fills values[0..57] (I1 to I58, eV) from the atom's derived parameters: I1 always, I2 to I6
// when it has more than one orbital, I7 to I58 when it has more than four; the rest are 0.
void MndoDSlaterCondonValues(const AtomParams &atom, double values[58]);

// The one-centre integrals (ij|kl) of a nine-orbital atom as a packed 45 x 45 block over its
// distributions (index i(i + 1)/2 + j, i >= j), row-major; integrals not among the 58 kinds are 0.
void MndoDOneCentreBlock(const double values[58], double W[2025]);

// Adds the one-centre terms of every nine-orbital atom among atoms[0..nAtoms) (the node's atoms
// in order; an atom with slot <= 0 is skipped and owns no orbitals) to fock, from the total
// density and the density of fock's own spin, then copies fock's lower triangle into its upper
// triangle. The matrices are T x T, element (a, b) at a * T + b, with the node's orbital rows;
// colBegin is the node's first orbital column, 1-based.
void MndoDOneCenterFock(double *fock, const double *totalDensity, const double *spinDensity,
                        int T, const AtomParams *atoms, int nAtoms, int colBegin);
