// The core-core repulsion part of the analytic gradient, one routine per method family. Every
// pair (A, B) of atoms with orbitals, A of the node and B any other task atom, adds dE_AB/dX_A to
// A's accumulator (index = position - iatbegin).
#pragma once

#include "semiempirical/frame/params.hpp"

// NDDO family (eV/A): MNDO-type screened repulsion with the N-H/O-H rule and, for AM1-type
// methods and PM3, the Gaussian terms (boron taking its partner's set); MINDO/3 with its pair
// exponents. Distances below 0.001 A are raised to 0.001 A.
void MyCoreCoreDerivatives(double *ax, double *ay, double *az);

// The pair's derivative dE_AB/dR (eV/A) under the method code at distance u (A, already raised
// to 0.001): the NDDO form, or MINDO/3's for code 3; 0 for other codes.
double CoreCorePairSlope(int method, const AtomParams &A, const AtomParams &B, double u);

// CNDO, INDO and ZINDO/1 (hartree/bohr): point cores Z_A Z_B / R, R raised to 0.001 bohr.
void CoreCoreDerivatives(double *ax, double *ay, double *az);

// ZINDO/S (hartree/bohr): the cores' shell charges (ZindoCoreSplit) times the gammas of their
// shells, from the derivatives of the gamma integrals that the core-Hamiltonian step left in gx,
// gy, gz (LocalOrbitals x TotalOrbitals each).
void INDOSCoreCoreDerivatives(const double *gx, const double *gy, const double *gz, double *ax, double *ay,
                              double *az);
