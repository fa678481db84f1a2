// The density-independent part of an SCF run of the NDDO family and MINDO/3: the one-electron
// core Hamiltonian, the store g of two-centre two-electron integrals with its index table indexg,
// and the core-core energy. Energies in eV, lengths in angstrom.
//
// Slabs are column-major, T rows by L columns, element (r, c) at c * T + r; one node, L = T.
// g holds one block per ordered pair (A, B) of different atoms with R^2 > 1e-6 A^2, in the
// order of the pair loop (A over the node's positions, B over all positions): c_A x c_B values
// (c = 1, 10 or 45 charge distributions, A's outer), or one value (gamma) for MINDO/3.
#pragma once
#include <cstdint>

// s: the overlap matrix on entry, the core Hamiltonian on exit. g and indexg: the integral store
// and its offsets (entry (u - iatbegin) * SelectedAtoms + R - 1 for positions u, R; entries of
// pairs without a block are left as they are). *enlocal: the core-core energy with the field and
// classical-charge terms.
void FormMyCoreHamiltonian(double *s, double *g, int32_t *indexg, double *enlocal, int T, int L);

// Number of charge distributions of an atom with n orbitals: n (n + 1) / 2.
constexpr int DistributionCount(int n) { return n * (n + 1) / 2; }
