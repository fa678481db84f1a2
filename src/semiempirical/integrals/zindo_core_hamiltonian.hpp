// Core Hamiltonian of ZINDO/1 (code 8) and ZINDO/S (code 9), hartree: configuration-weighted
// ionisation potentials corrected by the one-centre repulsion of the atom's own electrons, the
// attraction of every other core and the resonance integrals; with the start values of the first
// Fock matrix and the core-core energy of the quantum region.
#pragma once
#include "semiempirical/frame/params.hpp"

// s: overlap matrix in (p-p blocks already weighted), H out (L rows of n columns); g: the gamma
// matrix; hdiag: the ionisation and field terms of each local orbital; *energy: core-core energy
// (ZINDO/1 Z Z / R with R raised to 0.001, ZINDO/S Z Z gamma_ss), with the fields and the
// classical point charges. Raises 0x6001 when its work vector cannot be had.
void FormZINDOCoreHamitonian(double *s, double *g, double *hdiag, double *energy, int n, int L);

// The one-centre repulsion corrections U of the s, p and d orbitals of an atom with occupations
// ns, np, nd of its shells: k is the atom's first local orbital, g the gamma matrix (row length
// n). Atoms outside the two transition-metal rows have no nd terms and Ud = 0.
void UUssppdd(const AtomParams &atom, double ns, double np, double nd, int k, const double *g, double *Us,
              double *Up, double *Ud, int n);
