// Core Hamiltonian of CNDO (PELMO/1) and INDO (PELMO/2), hartree, formed in place over the
// overlap matrix, with the one-centre start values of the first Fock matrix and the core-core
// energy of the quantum region (applied fields and classical point charges included).
#pragma once
#include <array>

#include "semiempirical/integrals/applied_fields.hpp"

// s: on entry the overlap matrix, on return H (L rows of n columns, row = local orbital, column =
// global orbital); g: the gamma matrix of the same geometry; hdiag: L one-centre terms with the
// field potential; *energy: the core-core energy. Raises 0x6001 when its work vector cannot be had.
void FormCoreHamitonian(double *s, double *g, double *hdiag, double *energy, int n, int L);

// The applied-field terms of one atom's s-p and p-d hybrid dipoles on the off-diagonal elements
// of its own block: rows row0.., columns col0.. of H (row length n); orbitals counted from the
// atom's s orbital; csp and cpd the field strength times the atom's sp and pd constants in atomic
// units; axis 0, 1, 2. Shared by the CNDO/INDO and the ZINDO core Hamiltonians.
void AddHybridFieldTerms(double *H, int n, int row0, int col0, int orbitals, int axis, double csp, double cpd);

// The work vector of L zeros in which a core Hamiltonian builds its diagonal (raises 0x6001 from
// "corehd" when it cannot be had), and its release.
double *DiagonalWork(int L);
void ReleaseDiagonalWork();
