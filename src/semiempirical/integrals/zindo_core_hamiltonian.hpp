// Core Hamiltonian of ZINDO/1 (code 8) and ZINDO/S (code 9), hartree: configuration-weighted
// ionisation potentials corrected by the one-centre repulsion of the atom's own electrons, the
// attraction of every other core and the resonance integrals; with the start values of the first
// Fock matrix and the core-core energy of the quantum region.
#pragma once
#include "semiempirical/frame/params.hpp"

// s: overlap matrix in (p-p blocks already weighted), H out (L rows of n columns); g: the gamma
// matrix; hdiag: the ionisation and field terms of each local orbital; *energy: core-core energy
// (ZINDO/1 Z Z / R with R raised to 0.001; ZINDO/S the cores' shell charges of ZindoCoreShells
// repelling each other through the gammas of their shells, the same split as the attraction of
// the electrons, so that neutral atoms far apart do not interact), with the fields and the
// classical point charges. Raises 0x6001 when its work vector cannot be had.
void FormZINDOCoreHamitonian(double *s, double *g, double *hdiag, double *energy, int n, int L);

// How the ZINDO methods place an atom's core charge on its shells: a transition metal's core is
// split between its s/p and d shells by configuration, d^(Zc-2)s^2, d^(Zc-1)s^1 and (second row)
// d^Zc s^0 weighted by hc1, hc2, hc3; every other atom keeps it whole on its s/p shell. An atom
// without d orbitals keeps the whole charge on its s/p shell whatever its parameters.
struct ZindoCoreShells {
  double sp = 0.0;  // charge on the s/p shell
  double d = 0.0;   // charge on the d shell
};
ZindoCoreShells ZindoCoreSplit(const AtomParams &atom);

// The one-centre repulsion corrections U of the s, p and d orbitals of an atom with occupations
// ns, np, nd of its shells: k is the atom's first local orbital, g the gamma matrix (row length
// n). Atoms outside the two transition-metal rows have no nd terms and Ud = 0.
void UUssppdd(const AtomParams &atom, double ns, double np, double nd, int k, const double *g, double *Us,
              double *Up, double *Ud, int n);
