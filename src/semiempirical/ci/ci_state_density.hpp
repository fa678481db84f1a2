// The one-particle density of a CI state over the active orbitals, per spin, and the atomic
// spin densities it gives.
#pragma once

// alpha and beta (m x m each, element (p, q) at p * m + q): <state| a+_p a_q |state> per spin
// over the N configurations of CImicroa/CImicrob with the coefficients c.
void CIStateSpinDensities(const double *c, int N, int m, double *alpha, double *beta);

// The spin density of the state into spinatom (natoms records, zero first): per atom the sum
// over its orbitals mu of sum_pq H_p(mu) (alpha - beta)_pq H_q(mu), H the active orbitals
// (HFVector); rSpinS the part of its s orbital. The doubly occupied orbitals carry no spin.
void CISpinDensitiesToAtoms(const double *c, int N, int m);

// When the SCF driver asks for them (gCIStateDensities.wanted) and the active space is small
// enough, the state's spin-summed one- and two-particle densities over the m active orbitals
// into gCIStateDensities, with the SCF orbital column of each active orbital (energy positions NO - o to
// NO - o + m - 1, as LoadActiveOrbitals takes them).
void KeepCIStateDensities(const double *c, int N, int m, int NO, int o);

// When the CI follows a root (an optimisation on an excited state): that root's total density,
// T x T, kept for the results of its SCF. It is the SCF's density with the active orbitals'
// reference occupations replaced by the root's one-particle density (c its CI vector), so that
// the orbitals outside the active space keep theirs.
void KeepFollowedRootDensity(const double *c, int N, int m);

// One complete SCF (the task driver's and the optimisers' scfiter). When its CI followed a root,
// the orbital populations, net charges and dipole moment that the results carry are then the
// root's: the results describe the one state whose energy and gradient they report.
int ScfReportingFollowedRoot();
