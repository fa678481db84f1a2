// Overlap integrals of the extended-Hueckel basis: normalised real Slater orbitals s, p, d and f,
// single- or double-zeta in d and f. Each atom pair gets a 16 x 16 block, formed in the frame
// whose z axis joins the two atoms from reduced overlap integrals and rotated into the molecular
// frame with the real spherical harmonics of each shell. Distances in bohr, exponents in 1/bohr.
//
// Orbital index within an atom (the basis order): 0 s; 1-3 px, py, pz; 4-8 dz2, dxz, dyz, dx2-y2,
// dxy; 9-15 f with m = 0, +1, -1, -2, +2, +3, -3. Blocks are column-major: element (i, j) at
// i + 16 j, row i an orbital of atom A, column j one of atom B.
#pragma once

namespace eht {

inline constexpr int kBlock = 16;
inline constexpr int kAngularL[kBlock] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3};
inline constexpr int kAngularM[kBlock] = {0, 1, -1, 0, 0, 1, -1, 2, -2, 0, 1, -1, -2, 2, 3, -3};

// One atom of a pair: its orbital count (1, 4, 9, 16; 0 takes no part), principal quantum
// numbers per shell, exponent sets and contraction coefficients.
struct PairAtom {
  int natorb = 0;
  int n[4] = {};          // principal quantum number of the s, p, d, f shells (0: no shell)
  double zeta1[4] = {};   // exponent set 1: s, p, d1, f1
  double zeta2[4] = {};   // exponent set 2: s, p, d2, f2
  double cD1 = 0, cD2 = 0, cF1 = 0, cF2 = 0;
  double pos[3] = {};
  int row = 0;  // its parameter row, 1-based (named in the debug output)
};

// The angular form k (0-15) at the point (x, y, z), as the basis defines it (s = 1; p = x, y, z;
// d = (3z^2 - r^2)/2, sqrt3 xz, ...; f = z(5z^2 - 3r^2)/2, ...).
double AngularForm(int k, double x, double y, double z);

// One reduced overlap of two normalised Slater functions with the z axis along the bond, each
// atom's axis pointing at the other: principal numbers nA, nB, shells lA, lB (0-3), |m| <= both.
double ReducedOverlap(int nA, int nB, int lA, int lB, int m, double zA, double zB, double R);

// The 16 x 16 rotation for the unit vector u: column k is local function k (z' = u) as a
// combination of the molecular-frame functions; shells = the larger shell count of the pair
// (1 s, 2 p, 3 d, 4 f). The zero vector gives the identity.
void HarmonicRotation(const double u[3], int shells, double H[kBlock * kBlock]);

// Block of the pair for exponent sets setA (1 or 2) of A and setB of B, no coefficients.
void DiatomOverlapIntegrals(const PairAtom &A, const PairAtom &B, int setA, int setB, double block[kBlock * kBlock]);

// True when the atom's d or f shell is double-zeta.
bool IsDoubleZeta(const PairAtom &a);

// The contracted overlap block V of atoms A and B (the four combinations of exponent sets as
// the double-zeta shells need them).
void PairOverlap(const PairAtom &A, const PairAtom &B, double V[kBlock * kBlock]);

}  // namespace eht
