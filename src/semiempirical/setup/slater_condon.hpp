// Radial integrals of Slater orbitals used to derive the one-centre Slater-Condon parameters and
// the multipole model of the NDDO methods with d orbitals.
#pragma once

// j! for j >= 0 (from com_fact up to 24!, by multiplication beyond); 0 for j < 0.
double Factorial(int j);

// Radial Slater-Condon integral R^k in hartree. Electron 1 occupies the product of orbitals 1
// and 3, electron 2 that of orbitals 2 and 4; each orbital is given by its shell n, its angular
// quantum number l (not used) and its exponent z (1/bohr).
double rrrr(int k, int n1, int l1, double z1, int n2, int l2, double z2, int n3, int l3, double z3, int n4,
            int l4, double z4);
// R^k of four orbitals of shell n with exponent 1.
double rkn(int n, int k);
// Exponents of the one-centre integrals from Gss, Gpp, Gdd (hartree).
void Zetaspd(int ns, int np, int nd, double Gss, double Gpp, double Gdd, double *zs, double *zp, double *zd);
// Radial moment of r^l between normalised Slater functions of shells n1, n2 and exponents z1, z2.
double Amnl(int n1, int n2, int l, double z1, double z2);

// Additive terms rho (bohr) of a dipole (rhoA1) and a linear quadrupole (rhoA2) of charge
// separation D (bohr) whose one-centre interaction is G (hartree): the roots of
//   4G = 1/rho - 1/sqrt(rho^2 + D^2)                                  (dipole)
//   8G = 1/rho - 2/sqrt(rho^2 + D^2) + 1/sqrt(rho^2 + 2 D^2)          (quadrupole).
// The fixed-point iteration is tried first; when it does not settle within 1001 updates the
// root is found by bisection (each right-hand side falls monotonically from infinity to 0).
// With G <= 0 or D <= 0 there is no root and the result is 0.
double rhoA1(double D, double G);
double rhoA2(double D, double G);
