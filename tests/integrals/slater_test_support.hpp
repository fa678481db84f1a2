// Independent references for the Slater s-density Coulomb integrals: the integral by radial
// quadrature of one density in the potential of the other, and exact auxiliary integrals.
#pragma once
#include <cmath>

namespace slatertest {

using LD = long double;

// Gauss-Legendre nodes and weights on [-1, 1], computed once by Newton iteration.
template <int N>
struct GaussLegendre {
  LD x[N], w[N];
  GaussLegendre() {
    const LD pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < N; ++i) {
      LD z = std::cos(pi * (i + 0.75L) / (N + 0.5L)), dp = 0;
      for (int it = 0; it < 100; ++it) {
        LD p0 = 1, p1 = z;
        for (int k = 2; k <= N; ++k) {
          const LD p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = N * (z * p1 - p0) / (z * z - 1);
        const LD dz = p1 / dp;
        z -= dz;
        if (std::fabs(dz) < 1e-19L) break;
      }
      x[i] = z;
      w[i] = 2 / ((1 - z * z) * dp * dp);
    }
  }
};

inline const GaussLegendre<20> &GL20() {
  static const GaussLegendre<20> g;
  return g;
}

template <class F>
LD Integrate(F f, LD lo, LD hi) {
  const auto &g = GL20();
  const LD m = (lo + hi) / 2, h = (hi - lo) / 2;
  LD s = 0;
  for (int i = 0; i < 20; ++i) s += g.w[i] * f(m + h * g.x[i]);
  return s * h;
}

template <class F>
LD IntegratePanels(F f, LD lo, LD hi, LD width) {
  const int n = static_cast<int>(std::ceil((hi - lo) / width));
  LD s = 0;
  for (int k = 0; k < n; ++k) s += Integrate(f, lo + (hi - lo) * k / n, lo + (hi - lo) * (k + 1) / n);
  return s;
}

inline LD Factorial(int n) {
  LD f = 1;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// Potential of the normalised ns density of exponent z, times the distance s, from Gauss's law:
// the charge inside s plus s times the integral of 4 pi t rho(t) beyond s.
struct SlaterPotential {
  int n;
  LD b;  // 2 zeta
  // s V(s) = 1 - e^(-y) sum_{k<2n} (1 - k/(2n)) y^k / k!, y = b s.
  LD sV(LD s) const {
    const LD y = b * s;
    LD term = 1, sum = 0;
    for (int k = 0; k < 2 * n; ++k) {
      sum += (1 - LD(k) / (2 * n)) * term;
      term *= y / (k + 1);
    }
    return 1 - std::exp(-y) * sum;
  }
  // The integral of s V(s) from 0 to s.
  LD W(LD s) const {
    const LD y = b * s;
    LD term = 1, partial = 0, sum = 0;  // partial = E_k(y), the exponential series to y^k
    for (int k = 0; k < 2 * n; ++k) {
      partial += term;
      sum += (1 - LD(k) / (2 * n)) * partial;
      term *= y / (k + 1);
    }
    return (y - (2 * n + 1) / LD(2) + std::exp(-y) * sum) / b;
  }
};

// J(R) between the normalised densities (nA, za) on A and (nB, zb) on B: the integral over the
// A density, in shells of radius r about A, of the B potential averaged over each shell,
// (1 / (2 r R)) times the integral of s V(s) over |R - r| <= s <= R + r.
inline LD CoulombByQuadrature(int nA, LD za, int nB, LD zb, LD R) {
  const SlaterPotential V{nB, 2 * zb};
  const LD a = 2 * za;
  const LD norm = std::pow(a, 2 * nA + 1) / Factorial(2 * nA);
  auto shell = [&](LD r) {
    const LD lo = std::fabs(R - r), hi = R + r;
    LD avg;
    if (V.b * (hi - lo) <= 1)
      avg = Integrate([&](LD s) { return V.sV(s); }, lo, hi);
    else
      avg = V.W(hi) - V.W(lo);
    avg /= 2 * r * R;
    return norm * std::pow(r, 2 * nA) * std::exp(-a * r) * avg;
  };
  const LD width = 0.25L / std::fmax(za, zb);
  const LD end = R + (90 + 8 * nA) / a;
  return IntegratePanels(shell, 0, R, width) + IntegratePanels(shell, R, end, width);
}

// Exact auxiliary integrals in extended precision: A_k by the upward recurrence (stable),
// B_k by its power series, whose terms of one parity never cancel.
inline void ExactAux(LD alpha, LD beta, LD A[22], LD B[22]) {
  const LD e = std::exp(-alpha);
  A[0] = e / alpha;
  for (int k = 1; k < 22; ++k) A[k] = (k * A[k - 1] + e) / alpha;
  for (int k = 0; k < 22; ++k) {
    LD sum = 0, term = 1;  // (-beta)^m / m!
    for (int m = 0; m < 400; ++m) {
      if ((k + m) % 2 == 0) sum += term / (k + m + 1);
      term *= -beta / (m + 1);
      if (m > std::fabs(beta) + 30 && std::fabs(term) < 1e-24L * std::fabs(sum)) break;
    }
    B[k] = 2 * sum;
  }
}

}  // namespace slatertest
