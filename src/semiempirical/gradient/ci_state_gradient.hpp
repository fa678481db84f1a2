// The analytic gradient of a CI state's energy (singles or microstate CI after a closed-shell or
// half-electron restricted SCF, NDDO family and MINDO/3).
//
// E_CI = E_nuc + sum H P + 1/2 sum (PP - 1/2 PP)(mu nu|lam sig) + 1/2 sum_pqrs L_pqrs (pq|rs),
// P the CI state's density, L the part of its two-particle density over the active orbitals
// beyond the product of one-particle densities. It depends on the geometry explicitly and through
// the SCF orbitals. The explicit part is the SCF gradient's terms at P plus L contracted with the
// derivatives of the two-centre blocks; the orbital part comes from one Z-vector solve of the
// SCF's coupled-perturbed equations (every pair of orbitals under the condition F_qp = 0 that
// the SCF's canonical orbitals meet): with z its solution for the orbital gradient of E_CI,
// the response adds - sum Z dF/dX at the SCF density, Z the AO form of z.
#pragma once
#include <vector>

// Installs the three steps into the SCF's CI gradient seams.
void InstallCIStateGradient();
