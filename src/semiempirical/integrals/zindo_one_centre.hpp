// One-centre two-electron integrals of ZINDO/1 and ZINDO/S atoms: every integral (mu nu|la si)
// over an atom's s, p and d orbitals that the real-orbital symmetry allows, from three one-centre
// gammas and the atom's Slater-Condon parameters (stored in hartree).
//
// Orbital order: s, px, py, pz, z2, xz, yz, x2-y2, xy.
#pragma once
#include "semiempirical/frame/params.hpp"

// Slots of a ZINDOParam row.
enum ZindoRowSlot {
  kZindoZs = 0, kZindoZp = 1, kZindoZd = 2, kZindoHs = 3, kZindoHp = 4, kZindoHd = 5,
  kZindoBetaS = 6, kZindoBetaP = 7, kZindoBetaD = 8,
  kZindoF2pp = 13, kZindoG1sp = 14, kZindoF2pd = 15, kZindoF2dd = 16, kZindoF4dd = 17,
  kZindoG1pd = 18, kZindoG2sd = 19, kZindoG3pd = 20,
  kZindoHs2 = 23, kZindoHp2 = 24, kZindoHd2 = 25, kZindoHc1 = 29, kZindoHc2 = 30, kZindoHc3 = 31,
};

// The distinct one-centre values of an atom with `orbitals` orbitals, in the numbering of the
// one-centre table of atoms with d orbitals (mndod_onecentre.hpp, values I1..I58): F0ss stands
// for every F0 between s and p, F0sd for F0 between s or p and d; the mixed R^k kinds I46..I58
// are 0. The s/p values are formed for more than one orbital, the d values for five or more.
void SlaterCondonValues(const AtomParams &atom, int orbitals, double F0ss, double F0sd, double F0dd,
                        double values[58]);

// The atom's one-centre integral block over its distributions (45 x 45, packed index
// i(i + 1)/2 + j, i >= j), from its row and the gammas of its diagonal block of g: rows and
// columns at the atom's first local orbital k (global column k + colShift), row length n.
void ZindoOneCentreBlock(const AtomParams &atom, int orbitals, const double *g, int n, int k, int colShift,
                         double W[2025]);
