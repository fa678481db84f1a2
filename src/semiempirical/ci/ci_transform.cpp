/*
 * Builds the two-electron integrals over m active orbitals from integrals between charge
 * distributions and leaves them in the shared cache CIijkl. Products D are contracted with g into
 * X, then D^T X is gathered row by row. Only after the nodes' parts are summed is the result
 * symmetrised and copied to the equivalent index orders.
 */
#include "semiempirical/ci/ci_transform.hpp"

#include <cstddef>
#include <vector>

#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/scf/node_work.hpp"

namespace {
inline void Axpy(double a, const double *x, double *y, int P) {
  for (int k = 0; k < P; ++k) y[k] += a * x[k];
}
}  // namespace

void TransformCIIntegrals(int m, const double *C, const double *g, void (*row)(void *, long), void *context) {
  const CIDistributions l = MakeCIDistributions();
  const int P = m * (m + 1) / 2;
  std::vector<double> D, X;
  CIDistributionProducts(l, C, m, D);
  ApplyDistributionIntegrals(l, g, D.data(), P, X);
  // I = D^T X, row pq by row pq, summed over the nodes and made symmetric.
  std::vector<double> I(static_cast<size_t>(P) * P, 0.0);
  for (int pq = 0; pq < P; ++pq) {
    double *out = &I[static_cast<size_t>(pq) * P];
    for (int d = 0; d < l.rows; ++d) {
      const double a = D[static_cast<size_t>(d) * P + pq];
      if (a != 0.0) Axpy(a, &X[static_cast<size_t>(d) * P], out, P);
    }
    row(context, pq + 1);
  }
  ringsum(I.data(), P * P, I.data());
  auto at = [](int i, int j, int k, int n) -> double & {
    return CIijkl[static_cast<size_t>(i) + static_cast<size_t>(j) * MO1 + static_cast<size_t>(k) * MO2 +
                  static_cast<size_t>(n) * MO3];
  };
  for (int p = 0, pq = 0; p < m; ++p)
    for (int q = 0; q <= p; ++q, ++pq)
      for (int r = 0, rs = 0; r < m; ++r)
        for (int s = 0; s <= r; ++s, ++rs) {
          if (rs > pq) continue;
          const double x = 0.5 * (I[static_cast<size_t>(pq) * P + rs] + I[static_cast<size_t>(rs) * P + pq]);
          at(p, q, r, s) = at(q, p, r, s) = at(p, q, s, r) = at(q, p, s, r) = x;
          at(r, s, p, q) = at(s, r, p, q) = at(r, s, q, p) = at(s, r, q, p) = x;
        }
}
