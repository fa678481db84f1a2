// Gamma integrals of the CNDO/INDO/ZINDO family: the Coulomb integral gamma(mu, nu) between the
// atoms of two basis orbitals, which depends only on the two atoms and on the shell (s/p or d) of
// each orbital. Hartree and bohr throughout.
//
// The gamma matrix g has LocalOrbitals rows (the node's orbitals) and n columns (the row length
// the caller passes, TotalOrbitals), element (row, column) at g[row * n + column]. Shells of an
// atom with k orbitals: the first min(k, 4) orbitals form its s/p shell (principal number n), the
// rest its d shell (principal number n - 1).
#pragma once
#include "semiempirical/frame/params.hpp"

// Two-centre gamma between Slater s densities at distances beyond this is the point-charge 1/R
// (the core-core terms keep their 1/R there, so distant atoms interact through their net charges).
inline constexpr double kGammaFarDistance = 100.0;
// Two cores closer than this (bohr) get no two-centre gamma (and no core-core repulsion).
inline constexpr double kGammaNearDistance = 0.001;

// CNDO, INDO and ZINDO/1: exact Coulomb integrals between Slater s densities; the one-centre
// values from OneCenterCoulomb, the two-centre ones from the s-density Coulomb family.
void FormCoulombIntegral(double *g, int n, int L);
// ZINDO/S: Mataga-Nishimoto gammas, one-centre values from the atom's ZINDO/S gammas.
void INDOSCoulombIntegral(double *g, int n, int L);

// One-centre Coulomb integral (hartree) between the densities of an ns Slater orbital of
// exponent z and an n2 s orbital of exponent z2 on the same centre; 0 when an exponent is 0.
double OneCenterCoulomb(int n, int n2, double z, double z2);

// J(R) between the Slater s densities of shells (nA, zA) on A and (nB, zB) on B, R = |d| > 0,
// d = r_B - r_A. The member is the one of the lower principal number first (A first when they
// are equal); principal numbers above 5 take the member of 5 (no closed form exists beyond).
double SlaterShellCoulomb(int nA, double zA, int nB, double zB, const double d[3], double R);
// The gradient of that J with respect to r_B (grad = J'(R) d / R; 0 when R is exactly 0).
void SlaterShellCoulombGradient(int nA, double zA, int nB, double zB, const double d[3], double R,
                                double grad[3]);

// The Slater exponent of an atom's d shell in the gamma integrals: ZINDO/1 `zd`, CNDO and INDO
// `xd` (used only by atoms with more than four orbitals), ZINDO/S none.
double GammaDExponent(const AtomParams &atom, int method);

// The gamma-family description of the atom at 0-based task position k: its orbital count, the
// principal number and s exponent of its first orbital, its d exponent and its first orbital
// (0-based). For an atom without orbitals (atnum < 1) `orbitals` is 0.
struct GammaAtom {
  int orbitals = 0;
  int n = 0;
  double zs = 0.0, zd = 0.0;
  int first = 0;
};
GammaAtom GammaAtomAt(int position, int method);

// Mataga-Nishimoto gamma 1.2 / (R + 2.4 / G) with G the sum of the two one-centre gammas in
// hartree; its derivative with respect to R.
double MatagaNishimoto(double R, double G);
double MatagaNishimotoSlope(double R, double G);
