// The two-electron part of the analytic gradient for one spin density P (alpha or beta):
//
//   dE/dX_A += sum over B != A, mu nu on A, lambda sigma on B of
//              d(mu nu|lambda sigma)/dX_A [P(mu,nu) Ptot(lambda,sigma) - P(mu,lambda) P(nu,sigma)]
//
// (full sums), the exchange part first as derivative Fock matrices of the two-centre blocks,
// then the Coulomb part as derivative one-centre blocks. A closed shell calls it once with half
// the total density and doubles the result; an open shell calls it for both spins.
#pragma once
#include <cstdint>

// NDDO family and MINDO/3 (eV/A): gx, gy, gz and indexg as MyCoreDerivatives left them; the
// derivative Fock matrices live in fa (x), s (y) and paold1 (z), LocalOrbitals x TotalOrbitals
// each; wx, wy, wz are u x u scratch blocks, u = NddoBlockWidth. Pairs closer than 1e-6 A^2 in
// squared distance contribute nothing.
void MyFockDerivatives(const double *ptot, const double *P, const double *gx, const double *gy, const double *gz,
                       const int32_t *indexg, double *ax, double *ay, double *az, double *wx, double *wy, double *wz);

// CNDO/INDO/ZINDO family (hartree/bohr): gx, gy, gz are LocalOrbitals x TotalOrbitals matrices
// whose element (mu, lambda), mu and lambda on different atoms, is d gamma(mu,lambda)/dX of mu's
// atom; the derivative Fock matrices live in fa, s and paold1; wx, wy, wz hold LocalOrbitals
// values each.
void FockDerivatives(const double *ptot, const double *P, const double *gx, const double *gy, const double *gz,
                     double *ax, double *ay, double *az, double *wx, double *wy, double *wz);
