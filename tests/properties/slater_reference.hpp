// Independent reference values for Slater functions, written from the textbook formulas and
// evaluated by plain quadrature: normalised radial functions N r^(n-1) exp(-zeta r),
// N = (2 zeta)^n sqrt(2 zeta / (2n)!), times normalised real spherical harmonics, and the
// potential of a one-centre product from the Laplace expansion of 1/|r - P|.
#pragma once
#include <cmath>
#include <functional>
#include <vector>

namespace slater_reference {

inline constexpr double kPi = 3.14159265358979323846;

inline double Factorial(int n) { return n <= 1 ? 1.0 : n * Factorial(n - 1); }

// Nodes and weights of the n-point Gauss-Legendre rule on [-1, 1] (Newton on P_n).
struct Rule {
  std::vector<double> x, w;
};
inline Rule GaussLegendre(int n) {
  Rule r;
  r.x.resize(static_cast<size_t>(n));
  r.w.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double z = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1, p1 = z;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      if (n == 1) p0 = 1, p1 = z;
      dp = n * (z * p1 - p0) / (z * z - 1);
      const double dz = p1 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-16) break;
    }
    r.x[static_cast<size_t>(i)] = z;
    r.w[static_cast<size_t>(i)] = 2 / ((1 - z * z) * dp * dp);
  }
  return r;
}

// Composite Gauss-Legendre integral of f over [a, b] in `pieces` equal pieces.
inline double Integrate(const std::function<double(double)> &f, double a, double b, int pieces, const Rule &rule) {
  double s = 0;
  const double h = (b - a) / pieces;
  for (int p = 0; p < pieces; ++p) {
    const double lo = a + p * h, mid = lo + h / 2;
    for (size_t k = 0; k < rule.x.size(); ++k) s += rule.w[k] * f(mid + h / 2 * rule.x[k]);
  }
  return s * h / 2;
}

inline double Radial(int n, double zeta, double r) {
  return std::pow(2 * zeta, n) * std::sqrt(2 * zeta / Factorial(2 * n)) * std::pow(r, n - 1) * std::exp(-zeta * r);
}

// Real spherical harmonic of (l, m) at the unit vector (x, y, z): m 0 along z; p: 1 x, -1 y;
// d: 1 xz, -1 yz, 2 x2-y2, -2 xy.
inline double Harmonic(int l, int m, double x, double y, double z) {
  if (l == 0) return std::sqrt(1 / (4 * kPi));
  if (l == 1) return std::sqrt(3 / (4 * kPi)) * (m == 1 ? x : m == -1 ? y : z);
  switch (m) {
    case 0: return std::sqrt(5 / (16 * kPi)) * (3 * z * z - 1);
    case 1: return std::sqrt(15 / (4 * kPi)) * x * z;
    case -1: return std::sqrt(15 / (4 * kPi)) * y * z;
    case 2: return std::sqrt(15 / (16 * kPi)) * (x * x - y * y);
    default: return std::sqrt(15 / (4 * kPi)) * x * y;
  }
}

inline double Legendre(int L, double t) {
  double p0 = 1, p1 = t;
  if (L == 0) return 1;
  for (int k = 2; k <= L; ++k) {
    const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  return p1;
}

// Potential at distance R along the z axis of phi_a phi_b (orbitals (na, la, ma, za) and
// (nb, lb, mb, zb) on the origin), by the Laplace expansion with L up to la + lb.
inline double OneCentrePotential(int na, int la, int ma, double za, int nb, int lb, int mb, double zb, double R) {
  const Rule g = GaussLegendre(12);
  double v = 0;
  for (int L = 0; L <= la + lb; ++L) {
    // Angular part: integral of Y_a Y_b P_L(cos theta) over the sphere.
    double ang = 0;
    const int nphi = 24;
    for (size_t i = 0; i < g.x.size(); ++i) {
      const double t = g.x[i], st = std::sqrt(1 - t * t);
      for (int k = 0; k < nphi; ++k) {
        const double ph = 2 * kPi * k / nphi;
        const double x = st * std::cos(ph), y = st * std::sin(ph);
        ang += g.w[i] * (2 * kPi / nphi) * Harmonic(la, ma, x, y, t) * Harmonic(lb, mb, x, y, t) * Legendre(L, t);
      }
    }
    if (std::fabs(ang) < 1e-14) continue;
    auto inner = [&](double r) {
      return Radial(na, za, r) * Radial(nb, zb, r) * r * r * std::pow(r, L) / std::pow(R, L + 1);
    };
    auto outer = [&](double r) {
      return Radial(na, za, r) * Radial(nb, zb, r) * r * r * std::pow(R, L) / std::pow(r, L + 1);
    };
    const double reach = R + 120 / (za + zb);
    const double rad = Integrate(inner, 0, R, 200, g) + Integrate(outer, R, reach, 600, g);
    v += ang * rad;
  }
  return v;
}

// Potential at d (relative to the centre) of a density rho(x, y, z) given relative to the
// centre, whose angular parts stop at L = lmax: Laplace expansion with quadrature over spheres.
inline double DensityPotential(const std::function<double(double, double, double)> &rho, const double d[3], int lmax,
                               double reach) {
  const Rule g = GaussLegendre(16);
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double u[3] = {d[0] / R, d[1] / R, d[2] / R};
  auto shell = [&](double r) {
    std::vector<double> s(static_cast<size_t>(lmax) + 1, 0.0);
    const int nphi = 32;
    for (size_t i = 0; i < g.x.size(); ++i) {
      const double t = g.x[i], st = std::sqrt(1 - t * t);
      for (int k = 0; k < nphi; ++k) {
        const double ph = 2 * kPi * k / nphi;
        const double x = st * std::cos(ph), y = st * std::sin(ph);
        const double w = g.w[i] * (2 * kPi / nphi) * rho(r * x, r * y, r * t);
        const double c = u[0] * x + u[1] * y + u[2] * t;
        for (int L = 0; L <= lmax; ++L) s[static_cast<size_t>(L)] += w * Legendre(L, c);
      }
    }
    double v = 0;
    for (int L = 0; L <= lmax; ++L)
      v += s[static_cast<size_t>(L)] * (r < R ? std::pow(r, L) / std::pow(R, L + 1) : std::pow(R, L) / std::pow(r, L + 1));
    return v * r * r;
  };
  return Integrate(shell, 0, R, 30, g) + Integrate(shell, R, R + reach, 120, g);
}

}  // namespace slater_reference
