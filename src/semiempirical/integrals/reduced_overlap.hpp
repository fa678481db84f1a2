// Reduced overlap integrals S(nA lA, nB lB, m) of two normalised real Slater orbitals in the
// frame whose z axis joins the two atoms; each atom's sigma function points towards the other
// atom. Distances in bohr, exponents in inverse bohr.
//
// Reduced table of a pair: 27 doubles, element [9m + 3lB + lA] (l = 0 s, 1 p, 2 d; m = 0 sigma,
// 1 pi, 2 delta); only entries with m <= min(lA, lB) are meaningful. A, B (and dA, dB) are
// caller-provided 20-double scratch tables for abint/abintR.
#pragma once

// Index of the reduced table entry (lA, lB, m).
constexpr int ReducedIndex(int lA, int lB, int m) { return 9 * m + 3 * lB + lA; }

// One reduced integral by the general formula, for principal quantum numbers nA, nB (1 to 7);
// lA1, lB1, m1 are l + 1 and m + 1. Writes the binomial table into `ab`.
double ReducedOverlap_spd(int nA, int nB, int lA1, int lB1, int m1, double zA, double zB, double R,
                          double A[20], double B[20]);
// The same and its derivative with respect to R.
void ReducedOverlap_spdR(int nA, int nB, int lA1, int lB1, int m1, double zA, double zB, double R,
                         double A[20], double B[20], double &S, double &dS);

// Orders one pair of exponents for the closed forms (the atom whose slot is not larger comes
// first: z1, i1) and fills A, B at alpha = (z1 + z2)R/2, beta = (z2 - z1)R/2 up to order n.
void setupAB(double za, double zb, int slotA, int slotB, double R, double A[20], double B[20],
             double &z1, double &z2, int &i1, int &i2, int n);
// As setupAB with abintR; dA and dB are turned into derivatives with respect to R.
void setupRAB(double za, double zb, int slotA, int slotB, double R, double A[20], double B[20],
              double dA[20], double dB[20], double &z1, double &z2, int &i1, int &i2, int n);

// The reduced table of a pair of light atoms (slots up to 18) with s and p shells, by the closed
// forms; writes only the entries that exist for the pair, and nothing when a slot exceeds 18.
void ReducedOverlap_sp(int slotA, double zsA, double zpA, double R, int slotB, double zsB,
                       double zpB, double table[27], double A[20], double B[20]);
// The same with the R-derivative table.
void ReducedOverlap_spR(int slotA, double zsA, double zpA, double R, int slotB, double zsB,
                        double zpB, double table[27], double dtable[27], double A[20],
                        double B[20]);
