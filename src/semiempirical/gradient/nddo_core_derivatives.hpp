// The electron-core attraction part of the analytic gradient of the NDDO family and MINDO/3,
// and the derivative two-electron blocks that the two-electron terms read afterwards.
#pragma once
#include <cstdint>

// Width of the one-atom work blocks of the NDDO gradient: 9 for the methods whose atoms may
// carry d orbitals (MNDO, PM3, MNDO/d) and whenever a task atom has more than four orbitals,
// else 4.
int NddoBlockWidth(int method);

// For every task atom A adds sum over B != A of [sum over mu, nu on A of P(mu,nu) dV_B(mu,nu)/dX_A
// + sum over lambda, sigma on B of P(lambda,sigma) dV_A(lambda,sigma)/dX_A] (eV/A) to the
// accumulators, V_B being the attraction of a charge distribution to B's core and P the total
// density ptot. Fills the blocks of gx, gy, gz (at the offsets of indexg, the layout of the
// integral store g) with the derivatives of the two-electron integrals with respect to the
// first atom of each pair; gx, gy, gz are the process-wide derivative stores. Pairs of one atom
// or closer than 1e-6 A^2 in squared distance are skipped. Works in the first v x v values of
// s, fa, paold1 and in dhdx, dhdy, dhdz (v x MaxLocalOrbitals each), v = NddoBlockWidth.
void MyCoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy, double *gz,
                       const int32_t *indexg);

// True when the job's NDDO gradient can go pair by pair without derivative stores: an NDDO
// method (not MINDO/3), no debug listing, every task atom with s or s and p orbitals (at most
// four) and the node holding every task atom.
bool DirectNddoGradientApplies(int method);

// The same terms as MyCoreDerivatives followed by the two-electron terms of MyFockDerivatives for
// each spin density, one atom pair at a time: each derivative block is formed once, for the
// pair (A, B) with A first, and used at once for both atoms (the block of (B, A) is its negated
// transpose). The electron-core terms go to core, the two-electron terms of the densities
// spin[0 .. spins - 1] to twoElectron (eV/A, one row of three per task position).
void DirectNddoDerivatives(const double *ptot, const double *const *spin, int spins, double *const core[3],
                           double *const twoElectron[3]);
