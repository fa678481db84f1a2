// The analytic gradient of a CI state's energy (singles or microstate CI after a closed-shell or
// half-electron restricted SCF) in every method family: the NDDO family, MINDO/3 and the
// CNDO/INDO/ZINDO family.
//
// E_CI = E_nuc + sum H P + 1/2 sum (PP - 1/2 PP)(mu nu|lam sig) + 1/2 sum_pqrs L_pqrs (pq|rs),
// P the CI state's density, L the part of its two-particle density over the active orbitals
// beyond the product of one-particle densities. It depends on the geometry explicitly and through
// the SCF orbitals. The explicit part is the SCF gradient's terms at P plus L contracted with the
// derivatives of the two-centre integrals (the NDDO blocks, MINDO/3's one gamma per atom pair, or
// the gamma of each orbital pair of the CNDO/INDO/ZINDO family) and, in an applied field, the
// field's force on the difference between P and the job's density; the orbital part comes from
// the orbital-response engine (orbital_response.hpp) fed with the orbital gradient of E_CI, from
// the generalised Fock matrix W(r, p) = sum_q F(P)(r, q) gamma(q, p) + sum_qst (rq|st) L(p, q, s, t).
#pragma once
#include <vector>

// Installs the three steps into the SCF's CI gradient seams.
void InstallCIStateGradient();
