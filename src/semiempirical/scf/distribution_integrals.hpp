// Two-electron integrals between the charge distributions of atoms, for transformations to
// molecular orbitals and for their derivatives.
//
// Every two-electron integral of the NDDO and ZDO families is a sum over atom pairs (A, B),
// A = B for the one-centre part, of products of charge distributions (mu nu) on A and
// (lam sig) on B. With D(d, pq) the products of two orbital vectors over the distributions d of
// every atom (mu >= nu; p_mu q_nu + p_nu q_mu off the diagonal) and G the integrals between
// distributions, (pq|rs) = sum_de D(d, pq) G(d, e) D(e, rs).
#pragma once
#include <vector>

// The distributions of the node's atoms: atom position u (1-based) owns rows first[u - 1] to
// first[u] - 1 of D, over its orbitals from orbital[u - 1] (0-based), count[u - 1] of them.
struct CIDistributions {
  std::vector<int> first, orbital, count;
  int rows = 0;
};
CIDistributions MakeCIDistributions();

// D (rows x P, P = m(m+1)/2, pair pq = p(p+1)/2 + q, p >= q) for the m vectors C (TotalOrbitals
// each) into d.
void CIDistributionProducts(const CIDistributions &layout, const double *C, int m, std::vector<double> &d);

// out := G in (rows x P each): the integral matrix of the method family between distributions,
// g the SCF's integral store.
void ApplyDistributionIntegrals(const CIDistributions &layout, const double *g, const double *in, int P,
                                std::vector<double> &out);

