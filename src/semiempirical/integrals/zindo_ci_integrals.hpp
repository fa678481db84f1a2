// Two-electron integrals over molecular orbitals for ZINDO/1 and ZINDO/S, hartree:
// (ij|kl) = sum over ordered pairs of different atoms A, B of ci(mu) cj(mu) ck(nu) cl(nu) gamma(mu, nu)
//         + sum over atoms of ci(mu) cj(nu) ck(la) cl(si) (mu nu|la si) with the one-centre set.
// Vectors hold TotalOrbitals coefficients by global orbital; g is the gamma matrix.
#pragma once

// Stores (ij|kl) into *result; returns 1, the count of values summed over the nodes.
int ZINDOCIIntegrals(const double *ci, const double *cj, const double *ck, const double *cl, const double *g,
                     double *result);

// The one-centre integrals of the atom at 1-based task position `position`, half contracted:
// ab[mu][nu] = sum over la, si of (mu nu|la si) ck(f + la) cl(f + si) in the leading block of the
// shared work array ab (slater_work.hpp), f the atom's first orbital. diag: the index in g of
// the atom's (s, s) element. Nothing may use ab between this call and the reading of the block.
void ZINDOCIOneCenterIntegral(int position, int diag, const double *ck, const double *cl, const double *g);
