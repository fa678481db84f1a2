// Shared material of the overlap and NDDO sp integral tests: quadrature nodes, reference
// auxiliary integrals, a reference reduced overlap by numerical quadrature, and MNDO parameter
// rows of H, C, N and O.
#pragma once
#include <array>
#include <cmath>
#include <vector>

#include "semiempirical/frame/params.hpp"

namespace sptest {

// Gauss-Legendre nodes and weights on [-1, 1].
inline void GaussLegendre(int n, std::vector<double> &x, std::vector<double> &w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), pp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p1 = 1.0, p2 = 0.0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
      }
      pp = n * (z * p1 - p2) / (z * z - 1.0);
      const double dz = p1 / pp;
      z -= dz;
      if (std::fabs(dz) < 1e-16) break;
    }
    x[i] = -z;
    x[n - 1 - i] = z;
    w[i] = w[n - 1 - i] = 2.0 / ((1.0 - z * z) * pp * pp);
  }
}

// B_k(beta) by 64-point quadrature (exact to rounding for the tested range).
inline double ReferenceB(int k, double beta) {
  static std::vector<double> x, w;
  if (x.empty()) GaussLegendre(64, x, w);
  long double s = 0.0L;
  for (size_t i = 0; i < x.size(); ++i) s += w[i] * std::pow(x[i], k) * std::exp(-beta * x[i]);
  return static_cast<double>(s);
}

// A_k(alpha) = exp(-alpha) sum_j k! / (j! alpha^(k - j + 1)), in long double.
inline double ReferenceA(int k, double alpha) {
  long double sum = 0.0L, fk = 1.0L;
  for (int j = 1; j <= k; ++j) fk *= j;
  long double fj = 1.0L;
  for (int j = 0; j <= k; ++j) {
    if (j > 0) fj *= j;
    sum += fk / (fj * std::pow(static_cast<long double>(alpha), k - j + 1));
  }
  return static_cast<double>(std::exp(-static_cast<long double>(alpha)) * sum);
}

// Reduced overlap S(nA lA, nB lB, m) of normalised real Slater orbitals by quadrature in prolate
// spheroidal coordinates: A at the origin with its z axis towards B, B at distance R with its z
// axis towards A (frame x, -y, -z), both orbitals of the cos(m phi) type.
inline double QuadratureOverlap(int nA, int lA, int nB, int lB, int m, double zA, double zB,
                                double R) {
  static std::vector<double> gx, gw;
  if (gx.empty()) GaussLegendre(24, gx, gw);
  auto fact = [](int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
  };
  auto legendre = [](int l, int mm, double c, double s) {
    if (l == 0) return 1.0;
    if (l == 1) return mm == 0 ? c : s;
    if (mm == 0) return (3.0 * c * c - 1.0) / 2.0;
    if (mm == 1) return 3.0 * c * s;
    return 3.0 * s * s;
  };
  auto angular = [&](int l, int mm) {
    if (mm == 0) return std::sqrt((2 * l + 1) / (4.0 * M_PI));
    return std::sqrt((2 * l + 1) / (2.0 * M_PI) * fact(l - mm) / fact(l + mm));
  };
  const double norm = std::pow(2.0 * zA, nA + 0.5) / std::sqrt(fact(2 * nA)) *
                      std::pow(2.0 * zB, nB + 0.5) / std::sqrt(fact(2 * nB)) * angular(lA, m) *
                      angular(lB, m) * (m == 0 ? 2.0 * M_PI : M_PI);
  const double alpha = (zA + zB) * R / 2.0;
  const double tmax = 80.0 / alpha;
  const int panels = 60;
  long double total = 0.0L;
  for (int p = 0; p < panels; ++p) {
    // Panels crowd near xi = 1, where the integrand is largest.
    const double u0 = static_cast<double>(p) / panels, u1 = static_cast<double>(p + 1) / panels;
    const double t0 = tmax * u0 * u0, t1 = tmax * u1 * u1;
    for (size_t i = 0; i < gx.size(); ++i) {
      const double t = 0.5 * (t0 + t1) + 0.5 * (t1 - t0) * gx[i];
      const double wt = 0.5 * (t1 - t0) * gw[i];
      const double xi = 1.0 + t;
      for (size_t j = 0; j < gx.size(); ++j) {
        const double eta = gx[j];
        const double rA = R * (xi + eta) / 2.0, rB = R * (xi - eta) / 2.0;
        const double root = std::sqrt((xi * xi - 1.0) * (1.0 - eta * eta));
        const double cA = (1.0 + xi * eta) / (xi + eta), sA = root / (xi + eta);
        const double cB = (1.0 - xi * eta) / (xi - eta), sB = root / (xi - eta);
        const double f = std::pow(rA, nA - 1) * std::exp(-zA * rA) * legendre(lA, m, cA, sA) *
                         std::pow(rB, nB - 1) * std::exp(-zB * rB) * legendre(lB, m, cB, sB) *
                         (R / 2.0) * (R / 2.0) * (R / 2.0) * (xi * xi - eta * eta);
        total += wt * gw[j] * f;
      }
    }
  }
  return static_cast<double>(total) * norm;
}

// MNDO parameter rows (nddo-mndo.tsv of the shared parameter data, MOPAC 22's values; slots 20
// to 24 are MOPAC's multipole values).
inline std::array<double, KELVO_WIDTH> MndoRow(int Z) {
  std::array<double, KELVO_WIDTH> r{};
  auto set = [&](double uss, double upp, double bs, double bp, double zs, double zp, double alpha,
                 double gss, double d, double h, double m0, double m1, double m2) {
    r[kUss] = uss;
    r[kUpp] = upp;
    r[kBetaS] = bs;
    r[kBetaP] = bp;
    r[kZetaS] = zs;
    r[kZetaP] = zp;
    r[kAlpha] = alpha;
    r[kGss] = gss;
    r[kChargeSepSP] = d;
    r[kChargeSepPP] = h;
    r[kHalfInvRhoMono] = m0;
    r[kHalfInvRhoDip] = m1;
    r[kHalfInvRhoQuad] = m2;
  };
  switch (Z) {
    case 1:
      set(-11.9062760, 0, -6.9890640, 0, 1.3319670, 0, 2.5441341, 12.848, 0, 0, 0.472155291313, 0, 0);
      break;
    case 6:
      set(-52.2797450, -39.2055580, -18.9850440, -7.9341220, 1.7875370, 1.7875370, 2.5463800,
          12.23, 0.807466179986, 0.685157773736, 0.449444210208, 0.614933201126, 0.668578846239);
      break;
    case 7:
      set(-71.9321220, -57.1723190, -20.4957580, -20.4957580, 2.2556140, 2.2556140, 2.8613420,
          13.59, 0.639903668347, 0.542976267833, 0.499423288367, 0.784346145158, 0.812631527281);
      break;
    case 8:
      set(-99.6443090, -77.7974720, -32.6880820, -32.6880820, 2.6999050, 2.6999050, 3.1606040,
          15.42, 0.534602392667, 0.453625172512, 0.566674547949, 0.959233835277, 0.949578425953);
      break;
    default:
      break;
  }
  return r;
}

// Core charge of the light elements.
inline double CoreOf(int Z) { return Z <= 2 ? Z : Z <= 10 ? Z - 2 : Z - 10; }

// An atom's parameter view over a row that the caller keeps alive.
inline AtomParams Atom(int slot, int natorb, const double *kelvo, const double *am1 = nullptr) {
  AtomParams a;
  a.slot = slot;
  a.natorb = natorb;
  a.core = CoreOf(slot);
  a.kelvo = kelvo;
  a.am1 = am1;
  return a;
}

}  // namespace sptest
