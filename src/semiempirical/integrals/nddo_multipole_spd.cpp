// Values and R-derivatives of the spd multipole-multipole interactions.
#include "semiempirical/integrals/nddo_multipole_spd.hpp"

#include <cmath>
#include <cstdio>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

// Each interaction function is written once over a term kind K: K::Term(X, Y2, rho2) is the
// softened inverse distance 1/sqrt(X2 + Y2 + rho2) or its derivative with respect to R, X being
// the only length that moves with R.
constexpr double kSqrt2 = 1.4142135623730951;

template <class K>
struct Interactions {
  static double qq(double R, double rho2) { return K::Term(R, 0.0, rho2); }
  static double quz(double R, double D, double rho2) {
    return 0.5 * K::Term(R - D, 0.0, rho2) - 0.5 * K::Term(R + D, 0.0, rho2);
  }
  static double qQzz(double R, double D, double rho2) {
    const double a = kSqrt2 * D;
    return 0.25 * K::Term(R + a, 0.0, rho2) + 0.25 * K::Term(R - a, 0.0, rho2) -
           0.5 * K::Term(R, a * a, rho2);
  }
  static double uxux(double R, double D1, double D2, double rho2) {
    const double m = D1 - D2, p = D1 + D2;
    return 0.5 * K::Term(R, m * m, rho2) - 0.5 * K::Term(R, p * p, rho2);
  }
  static double uxQxz(double R, double D1, double D2, double rho2) {
    const double m = D1 - D2, p = D1 + D2;
    return -0.25 * K::Term(R + D2, m * m, rho2) + 0.25 * K::Term(R + D2, p * p, rho2) +
           0.25 * K::Term(R - D2, m * m, rho2) - 0.25 * K::Term(R - D2, p * p, rho2);
  }
  static double uzuz(double R, double D1, double D2, double rho2) {
    return 0.25 * K::Term(R + D1 - D2, 0.0, rho2) - 0.25 * K::Term(R + D1 + D2, 0.0, rho2) -
           0.25 * K::Term(R - D1 - D2, 0.0, rho2) + 0.25 * K::Term(R - D1 + D2, 0.0, rho2);
  }
  static double uzQzx(double R, double D1, double D2, double rho2) {
    const double b = kSqrt2 * D2;
    return -0.125 * K::Term(R - D1 - b, 0.0, rho2) - 0.125 * K::Term(R - D1 + b, 0.0, rho2) +
           0.125 * K::Term(R + D1 - b, 0.0, rho2) + 0.125 * K::Term(R + D1 + b, 0.0, rho2) +
           0.25 * K::Term(R - D1, b * b, rho2) - 0.25 * K::Term(R + D1, b * b, rho2);
  }
  static double QzxQzx(double R, double D1, double D2, double rho2) {
    const double a = kSqrt2 * D1, b = kSqrt2 * D2;
    const double m = a - b, p = a + b;
    return 0.0625 * K::Term(R - a - b, 0.0, rho2) + 0.0625 * K::Term(R - a + b, 0.0, rho2) +
           0.0625 * K::Term(R + a - b, 0.0, rho2) + 0.0625 * K::Term(R + a + b, 0.0, rho2) -
           0.125 * K::Term(R - a, b * b, rho2) - 0.125 * K::Term(R + a, b * b, rho2) -
           0.125 * K::Term(R - b, a * a, rho2) - 0.125 * K::Term(R + b, a * a, rho2) +
           0.125 * K::Term(R, m * m, rho2) + 0.125 * K::Term(R, p * p, rho2);
  }
  static double qxyqxy(double R, double D1, double D2, double rho2) {
    const double a = kSqrt2 * D1, b = kSqrt2 * D2;
    const double m = a - b, p = a + b;
    return 0.25 * K::Term(R, m * m, rho2) + 0.25 * K::Term(R, p * p, rho2) -
           0.5 * K::Term(R, a * a + b * b, rho2);
  }
  // The axial quadrupole is the Qzx model (+1/4 at +-a on z, -1/4 at +-a on x) plus half the
  // Qxx model (+1/4 at +-a on x, -1/4 at +-a on y), that is +1/4 at +-a on z and -1/8 at +-a on
  // x and on y. Each Qzx-Qxx cross term is -1/2 qxyqxy, so the pair gives QzxQzx - 1/4 qxyqxy.
  static double QzzQzz(double R, double D1, double D2, double rho2) {
    return QzxQzx(R, D1, D2, rho2) - 0.25 * qxyqxy(R, D1, D2, rho2);
  }
  static double QxzQxz(double R, double D1, double D2, double rho2) {
    const double m = D1 - D2, p = D1 + D2;
    const double m2 = m * m, p2 = p * p;
    return 0.125 * (K::Term(R + D1 - D2, m2, rho2) - K::Term(R + D1 - D2, p2, rho2) -
                    K::Term(R + D1 + D2, m2, rho2) + K::Term(R + D1 + D2, p2, rho2) -
                    K::Term(R - D1 - D2, m2, rho2) + K::Term(R - D1 - D2, p2, rho2) +
                    K::Term(R - D1 + D2, m2, rho2) - K::Term(R - D1 + D2, p2, rho2));
  }
  static double QxyQxy(double R, double D1, double D2, double rho2) {
    const double m = D1 - D2, p = D1 + D2;
    return 0.25 * K::Term(R, 2.0 * (m * m), rho2) + 0.25 * K::Term(R, 2.0 * (p * p), rho2) -
           0.5 * K::Term(R, 2.0 * (D1 * D1) + 2.0 * (D2 * D2), rho2);
  }
};

// Distance index of dipole kind x (sp, pd) and quadrupole kind v (pp, sd, dd).
constexpr int kDipDist[2] = {kDsp, kDpd};
constexpr int kQuadDist[3] = {kDpp, kDsd, kDdd};
// Kinds that exist for highest l = 0, 1, 2.
constexpr int kNumMono[3] = {1, 2, 3};
constexpr int kNumDip[3] = {0, 1, 2};
constexpr int kNumQuad[3] = {0, 1, 3};

// Fills every slot whose two components exist (the others are left as they are) in hartree
// (per bohr for the derivative family).
template <class K>
void FillSlots(int lA, int lB, double R, const double DA[5], const double DB[5],
               const double rA[8], const double rB[8], double out[132]) {
  using I = Interactions<K>;
  const int nqA = kNumMono[lA], nuA = kNumDip[lA], nQA = kNumQuad[lA];
  const int nqB = kNumMono[lB], nuB = kNumDip[lB], nQB = kNumQuad[lB];
  auto sq = [](double x) { return x * x; };
  // Additive sums: monopole a -> rho index a, dipole x -> 3 + x, quadrupole v -> 5 + v.
  for (int a = 0; a < nqA; ++a) {
    for (int b = 0; b < nqB; ++b) out[3 * a + b] = I::qq(R, sq(rA[a] + rB[b]));
    for (int y = 0; y < nuB; ++y)
      out[9 + 3 * y + a] = I::quz(R, DB[kDipDist[y]], sq(rA[a] + rB[3 + y]));
    for (int w = 0; w < nQB; ++w)
      out[15 + 3 * w + a] = I::qQzz(R, DB[kQuadDist[w]], sq(rA[a] + rB[5 + w]));
  }
  for (int x = 0; x < nuA; ++x) {
    const double dA = DA[kDipDist[x]];
    for (int y = 0; y < nuB; ++y) {
      const double dB = DB[kDipDist[y]], r2 = sq(rA[3 + x] + rB[3 + y]);
      out[24 + 2 * x + y] = I::uxux(R, dA, dB, r2);
      out[34 + 2 * x + y] = I::uxux(R, dA, dB, r2);  // uy uy
      out[50 + 2 * x + y] = I::uzuz(R, dA, dB, r2);
    }
    for (int w = 0; w < nQB; ++w) {
      const double dB = DB[kQuadDist[w]], r2 = sq(rA[3 + x] + rB[5 + w]);
      out[28 + 3 * x + w] = I::uxQxz(R, dA, dB, r2);
      out[38 + 3 * x + w] = I::uxQxz(R, dA, dB, r2);  // uy Qyz
      out[54 + 3 * x + w] = I::uzQzx(R, dA, dB, r2);  // uz Qzz
    }
    for (int b = 0; b < nqB; ++b) out[44 + 3 * x + b] = -I::quz(R, dA, sq(rA[3 + x] + rB[b]));
  }
  for (int v = 0; v < nQA; ++v) {
    const double dA = DA[kQuadDist[v]];
    for (int b = 0; b < nqB; ++b) out[60 + 3 * v + b] = I::qQzz(R, dA, sq(rA[5 + v] + rB[b]));
    for (int y = 0; y < nuB; ++y) {
      const double dB = DB[kDipDist[y]], r2 = sq(rA[5 + v] + rB[3 + y]);
      out[69 + 2 * v + y] = -I::uzQzx(R, dB, dA, r2);
      out[84 + 2 * v + y] = -I::uxQxz(R, dB, dA, r2);
      out[99 + 2 * v + y] = -I::uxQxz(R, dB, dA, r2);  // Qyz uy
    }
    for (int w = 0; w < nQB; ++w) {
      const double dB = DB[kQuadDist[w]], r2 = sq(rA[5 + v] + rB[5 + w]);
      out[75 + 3 * v + w] = I::QzzQzz(R, dA, dB, r2);
      out[90 + 3 * v + w] = I::QxzQxz(R, dA, dB, r2);
      out[105 + 3 * v + w] = I::QxzQxz(R, dA, dB, r2);  // Qyz Qyz
      out[114 + 3 * v + w] = I::qxyqxy(R, dA, dB, r2);  // Qxx Qxx
      out[123 + 3 * v + w] = I::QxyQxy(R, dA, dB, r2);
    }
  }
}

// Runs one family: zero, fill, scale to eV, debug lines. Returns 1, or 0 (nothing filled) for
// an angular momentum outside 0 to 2.
template <class K>
int MultipoleFamily(int lA, int lB, double R, const double DA[5], const double DB[5],
                    const double rA[8], const double rB[8], double out[132]) {
  for (int j = 0; j < kNumMultipoleSlots; ++j) out[j] = 0.0;
  if (lA < 0 || lA > 2 || lB < 0 || lB > 2) return 0;
  FillSlots<K>(lA, lB, R, DA, DB, rA, rB, out);
  for (int j = 0; j < kNumMultipoleSlots; ++j) out[j] *= EvPerHartree;
  if (debug != 0) {
    for (int j = 0; j < kNumMultipoleSlots; ++j) {
      std::snprintf(debugbuff, sizeof debugbuff, "j = %3d   ri = %15.7f", j + 1, out[j]);
      LogPrint(debugbuff);
    }
  }
  return 1;
}


// 1/sqrt(X2 + Y2 + rho2).
struct ValueTerm {
  static double Term(double X, double Y2, double rho2) { return 1.0 / std::sqrt(X * X + Y2 + rho2); }
};
// d/dR of the value term: -X / (X2 + Y2 + rho2)^(3/2).
struct SlopeTerm {
  static double Term(double X, double Y2, double rho2) {
    const double w = X * X + Y2 + rho2;
    return -X / (w * std::sqrt(w));
  }
};

}  // namespace

int NddoMulIntSpd(int lA, int lB, double R, const double DA[5], const double DB[5],
                  const double rhoA[8], const double rhoB[8], double out[132]) {
  return MultipoleFamily<ValueTerm>(lA, lB, R, DA, DB, rhoA, rhoB, out);
}

int NddoMulIntSpdDr(int lA, int lB, double R, const double DA[5], const double DB[5],
                    const double rhoA[8], const double rhoB[8], double out[132]) {
  return MultipoleFamily<SlopeTerm>(lA, lB, R, DA, DB, rhoA, rhoB, out);
}
