// The two-electron integrals over the active orbitals of a CI, transformed once per geometry.
//
// Every two-electron integral of the NDDO and ZDO families is a sum over atom pairs (A, B),
// A = B for the one-centre part, of products of charge distributions (mu nu) on A and
// (lam sig) on B. With D(d, pq) the products of two active orbitals over the distributions d of
// every atom (mu >= nu; p_mu q_nu + p_nu q_mu off the diagonal) and G the integrals between
// distributions,
//
//     (pq|rs) = sum_de D(d, pq) G(d, e) D(e, rs),
//
// formed as X = G D (atom pair block by atom pair block, only the blocks the family has) and
// then D^T X: two quarter transformations in distribution space instead of one sum over the
// whole molecule per integral.
#pragma once

#include "semiempirical/scf/distribution_integrals.hpp"

// Every (ij|kl) over the m active vectors C into the cache CIijkl (sized MO4 by the caller).
// `row` is called after each row pq of the last quarter with the count of rows done.
template <class F>
void TransformCIIntegrals(int m, const double *C, const double *g, F &&row);
void TransformCIIntegrals(int m, const double *C, const double *g, void (*row)(void *, long), void *context);

template <class F>
void TransformCIIntegrals(int m, const double *C, const double *g, F &&row) {
  TransformCIIntegrals(
      m, C, g, [](void *f, long done) { (*static_cast<F *>(f))(done); }, &row);
}
