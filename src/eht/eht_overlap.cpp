#include "eht/eht_overlap.hpp"

#include <algorithm>
#include <cmath>

#include "lib/util/numeric.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"

namespace eht {

namespace {

// Coefficients a(i, m, l) of the normalised associated Legendre functions; others are 0.
constexpr double kAff[3][4][4] = {
    // i = 0: [m][l]
    {{1.0, 1.0, 1.5, 2.5}, {0.0, 1.0, 1.7320508076, 3.0618621785}, {0.0, 0.0, 1.2247448714, 2.7386127875},
     {0.0, 0.0, 0.0, 1.5811388301}},
    // i = 1
    {},
    // i = 2
    {{0.0, 0.0, -0.5, -1.5}, {0.0, 0.0, 0.0, -0.6123724357}, {}, {}},
};

// Binomial coefficients C(n, k) for n < 20.
struct Binomials {
  double c[20][20] = {};
  constexpr Binomials() {
    for (int n = 0; n < 20; ++n) {
      c[n][0] = c[n][n] = 1.0;
      for (int k = 1; k < n; ++k) c[n][k] = c[n - 1][k - 1] + c[n - 1][k];
    }
  }
};
constexpr Binomials kBinom;

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kSqrt15 = 3.872983346207417;

// Sign of a local f function whose form carries a minus sign that the reduced overlaps do not:
// F-2 and F+2. Without it the d-f overlaps with |m| = 2 come out with the wrong sign.
constexpr double kFormSign[kBlock] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, 1, 1};

// Auxiliary integrals A_k(p) = int_1^inf x^k e^(-p x) dx and B_k(q) = int_-1^1 x^k e^(-q x) dx,
// k = 0..19, to full double precision: the terms of the power series of B_k all have one sign,
// so it is summed until it no longer changes; far from 0 the upward recurrence is stable.
void AuxiliaryIntegrals(double p, double q, double A[20], double B[20]) {
  const double e = std::exp(-p);
  A[0] = e / p;
  for (int k = 1; k < 20; ++k) A[k] = (k * A[k - 1] + e) / p;
  if (std::fabs(q) > 24.0) {
    const double ep = std::exp(q), em = std::exp(-q);
    B[0] = (ep - em) / q;
    for (int k = 1; k < 20; ++k) B[k] = k % 2 ? (k * B[k - 1] - (ep + em)) / q : (k * B[k - 1] + (ep - em)) / q;
    return;
  }
  for (int k = 0; k < 20; ++k) {
    double sum = 0.0, power = 1.0;  // power = (-q)^j / j!
    for (int j = 0; j < 400; ++j) {
      if (j > 0) power *= -q / j;
      if ((k + j) % 2) continue;
      const double term = 2.0 * power / (k + j + 1);
      sum += term;
      if (j > std::fabs(q) && std::fabs(term) <= 1e-18 * std::fabs(sum)) break;
    }
    B[k] = sum;
  }
}

// The first rows x columns of a 16 x 16 block in the debug output, after its title.
void LogBlock(const char *title, const double *block, int rows, int columns) {
  LogPrint(title);
  double packed[kBlock * kBlock];
  for (int j = 0; j < columns; ++j)
    for (int i = 0; i < rows; ++i) packed[i + rows * j] = block[i + kBlock * j];
  PrintMatrix(packed, rows, columns);
}

int Shells(int natorb) { return natorb >= 16 ? 4 : natorb >= 9 ? 3 : natorb >= 4 ? 2 : natorb >= 1 ? 1 : 0; }

// Spherical quadrature exact for polynomials of degree 7 on the unit sphere: 4 Gauss-Legendre
// nodes in z times 8 equally spaced azimuths.
struct SphereGrid {
  double x[32], y[32], z[32], w[32];
  SphereGrid() {
    const double zn[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    const double zw[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    int p = 0;
    for (int a = 0; a < 4; ++a) {
      const double s = std::sqrt(1.0 - zn[a] * zn[a]);
      for (int b = 0; b < 8; ++b, ++p) {
        const double phi = 2.0 * M_PI * (b + 0.5) / 8.0;
        x[p] = s * std::cos(phi);
        y[p] = s * std::sin(phi);
        z[p] = zn[a];
        w[p] = zw[a] * (2.0 * M_PI / 8.0);
      }
    }
  }
};

}  // namespace

double AngularForm(int k, double x, double y, double z) {
  const double r2 = x * x + y * y + z * z;
  switch (k) {
    case 0: return 1.0;
    case 1: return x;
    case 2: return y;
    case 3: return z;
    case 4: return (3.0 * z * z - r2) / 2.0;
    case 5: return kSqrt3 * x * z;
    case 6: return kSqrt3 * y * z;
    case 7: return kSqrt3 / 2.0 * (x * x - y * y);
    case 8: return kSqrt3 * x * y;
    case 9: return z * (5.0 * z * z - 3.0 * r2) / 2.0;
    case 10: return std::sqrt(3.0 / 8.0) * x * (5.0 * z * z - r2);
    case 11: return std::sqrt(3.0 / 8.0) * y * (5.0 * z * z - r2);
    case 12: return -kSqrt15 * x * y * z;
    case 13: return -kSqrt15 / 2.0 * z * (x * x - y * y);
    case 14: return -std::sqrt(5.0 / 8.0) * x * (x * x - 3.0 * y * y);
    case 15: return std::sqrt(5.0 / 8.0) * y * (3.0 * x * x - y * y);
    default: return 0.0;
  }
}

double ReducedOverlap(int nA, int nB, int lA, int lB, int mu, double zA, double zB, double R) {
  double A[20], B[20];
  AuxiliaryIntegrals((zA + zB) * R / 2.0, (zA - zB) * R / 2.0, A, B);
  const auto &C = kBinom.c;
  double sum = 0.0;
  for (int i = 0; i <= lA - mu; i += 2) {
    const double ai = kAff[i][mu][lA];
    if (ai == 0.0) continue;
    for (int j = 0; j <= lB - mu; j += 2) {
      const double aj = kAff[j][mu][lB];
      if (aj == 0.0) continue;
      const int N1 = nA - lA + i, N2 = nB - lB + j;
      const int qa = lA - mu - i, qb = lB - mu - j;
      double w = 0.0;
      for (int k = 0; k <= N1; ++k)
        for (int l = 0; l <= N2; ++l)
          for (int m = 0; m <= qa; ++m)
            for (int v = 0; v <= qb; ++v) {
              const double c4 = C[N1][k] * C[N2][l] * C[qa][m] * C[qb][v];
              for (int s = 0; s <= mu; ++s)
                for (int t = 0; t <= mu; ++t) {
                  const double sign = (mu + l + v + s + t) % 2 ? -1.0 : 1.0;
                  w += sign * c4 * C[mu][s] * C[mu][t] * A[N1 + N2 + m + v + 2 * s - k - l] * B[k + l + m + v + 2 * t];
                }
            }
      sum += ai * aj * w;
    }
  }
  const double pre = std::sqrt(zA * zB * (2 * lA + 1) * (2 * lB + 1) / (com_fact[2 * nA] * com_fact[2 * nB])) *
                     powi(zA, nA) * powi(zB, nB) * powi(R, nA + nB + 1) / powi(2.0, mu + 1);
  return pre * sum;
}

void HarmonicRotation(const double u[3], int shells, double H[kBlock * kBlock]) {
  static const SphereGrid g;
  std::fill(H, H + kBlock * kBlock, 0.0);
  const double z = u[2];
  const double s2 = 1.0 - z * z;
  const double s = s2 <= 1e-10 ? 0.0 : std::sqrt(s2);
  double cp = 1.0, sp = 0.0;
  if (s > 1e-6) {
    cp = u[0] / s;
    sp = u[1] / s;
  }
  // Local axes in molecular coordinates; a zero vector keeps the molecular frame.
  double ex[3] = {z * cp, z * sp, -s}, ey[3] = {-sp, cp, 0.0}, ez[3] = {s * cp, s * sp, z};
  if (u[0] == 0.0 && u[1] == 0.0 && u[2] == 0.0) {
    ex[0] = 1, ex[1] = 0, ex[2] = 0;
    ey[0] = 0, ey[1] = 1, ey[2] = 0;
    ez[0] = 0, ez[1] = 0, ez[2] = 1;
  }
  H[0] = 1.0;
  const int last = shells >= 4 ? 16 : shells >= 3 ? 9 : shells >= 2 ? 4 : 1;
  // H(i, k) = <f_i, f_k o local> / <f_i, f_i> over the unit sphere; functions of different l
  // do not mix, and the forms of one l are orthogonal and normalised alike.
  for (int k = 1; k < last; ++k) {
    for (int i = 1; i < last; ++i) {
      if (kAngularL[i] != kAngularL[k]) continue;
      double num = 0.0, den = 0.0;
      for (int p = 0; p < 32; ++p) {
        const double x = g.x[p], y = g.y[p], zz = g.z[p];
        const double lx = ex[0] * x + ex[1] * y + ex[2] * zz;
        const double ly = ey[0] * x + ey[1] * y + ey[2] * zz;
        const double lz = ez[0] * x + ez[1] * y + ez[2] * zz;
        const double fi = AngularForm(i, x, y, zz);
        num += g.w[p] * fi * AngularForm(k, lx, ly, lz);
        den += g.w[p] * fi * fi;
      }
      const double h = num / den;
      H[i + kBlock * k] = std::fabs(h) < 1e-14 ? 0.0 : h;
    }
  }
}

void DiatomOverlapIntegrals(const PairAtom &A, const PairAtom &B, int setA, int setB, double block[kBlock * kBlock]) {
  std::fill(block, block + kBlock * kBlock, 0.0);
  const double d[3] = {A.pos[0] - B.pos[0], A.pos[1] - B.pos[1], A.pos[2] - B.pos[2]};
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (A.n[0] == 0 || B.n[0] == 0 || R >= 100.0 || R < 0.001) return;
  const int sA = Shells(A.natorb), sB = Shells(B.natorb);
  const double *zsA = setA == 2 ? A.zeta2 : A.zeta1;
  const double *zsB = setB == 2 ? B.zeta2 : B.zeta1;
  auto zeta = [](const double *z, int l) { return l >= 2 && z[l] <= 0.3 ? 0.3 : z[l]; };

  double T[4][4][4] = {};  // [lA][lB][m]
  for (int la = 0; la < sA; ++la)
    for (int lb = 0; lb < sB; ++lb)
      for (int m = 0; m <= std::min(la, lb); ++m)
        T[la][lb][m] = ReducedOverlap(A.n[la], B.n[lb], la, lb, m, zeta(zsA, la), zeta(zsB, lb), R);

  const int na = A.natorb, nb = B.natorb;
  double L[kBlock * kBlock] = {};
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < na; ++i) {
      if (kAngularM[i] != kAngularM[j]) continue;
      const int li = kAngularL[i], am = std::abs(kAngularM[i]);
      const double sign = (li + am) % 2 ? -1.0 : 1.0;
      L[i + kBlock * j] = sign * kFormSign[i] * kFormSign[j] * T[li][kAngularL[j]][am];
    }

  const double u[3] = {d[0] / R, d[1] / R, d[2] / R};
  double H[kBlock * kBlock];
  HarmonicRotation(u, std::max(sA, sB), H);
  const int n = std::max(na, nb);
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Reduced Overlap Integral Matrix for %d and %d", A.row, B.row);
    LogBlock(debugbuff, L, na, nb);
    FormatTo(debugbuff, sizeof debugbuff, "Transformation Matrix: %15.7f %15.7f %15.7f", u[0], u[1], u[2]);
    LogBlock(debugbuff, H, n, n);
  }
  // block = H L H^T over the existing orbitals.
  double HL[kBlock * kBlock] = {};
  for (int l = 0; l < nb; ++l)
    for (int k = 0; k < na; ++k) {
      const double v = L[k + kBlock * l];
      if (v == 0.0) continue;
      for (int i = 0; i < na; ++i) HL[i + kBlock * l] += H[i + kBlock * k] * v;
    }
  for (int l = 0; l < nb; ++l)
    for (int j = 0; j < nb; ++j) {
      const double h = H[j + kBlock * l];
      if (h == 0.0) continue;
      for (int i = 0; i < na; ++i) block[i + kBlock * j] += HL[i + kBlock * l] * h;
    }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Overlap Integral Matrix for %d and %d", A.row, B.row);
    LogBlock(debugbuff, block, na, nb);
  }
}

bool IsDoubleZeta(const PairAtom &a) {
  const double cD1 = a.natorb >= 5 ? a.cD1 : 0.0, cD2 = a.natorb >= 5 ? a.cD2 : 0.0;
  const double cF1 = a.natorb >= 10 ? a.cF1 : 0.0, cF2 = a.natorb >= 10 ? a.cF2 : 0.0;
  return (std::fabs(cD1) > 0.00001 && std::fabs(cD2) > 0.00001) || (std::fabs(cF1) > 0.00001 && std::fabs(cF2) > 0.00001);
}

namespace {

// Per-orbital coefficient of one exponent set: 1 for s and p, the d or f coefficient otherwise.
void Coefficients(const PairAtom &a, int set, double c[kBlock]) {
  const double cd = a.natorb >= 5 ? (set == 2 ? a.cD2 : a.cD1) : 0.0;
  const double cf = a.natorb >= 10 ? (set == 2 ? a.cF2 : a.cF1) : 0.0;
  for (int i = 0; i < kBlock; ++i) c[i] = i <= 3 ? 1.0 : i <= 8 ? cd : cf;
}

void Unit(double c[kBlock]) { std::fill(c, c + kBlock, 1.0); }

// acc (+)= a_i b_j raw_ij over the entries the kind selects:
// 1 all (assigned), 2 i > 3 or j > 3, 3 j > 3 (b only), 4 i > 3 (a only), 5 i > 3 and j > 3.
void DoubleZetaOverlap(int kind, const double a[kBlock], const double b[kBlock], const double *raw, double *acc) {
  for (int j = 0; j < kBlock; ++j)
    for (int i = 0; i < kBlock; ++i) {
      const double r = raw[i + kBlock * j];
      double &o = acc[i + kBlock * j];
      switch (kind) {
        case 1: o = a[i] * b[j] * r; break;
        case 2: if (i > 3 || j > 3) o += a[i] * b[j] * r; break;
        case 3: if (j > 3) o += b[j] * r; break;
        case 4: if (i > 3) o += a[i] * r; break;
        case 5: if (i > 3 && j > 3) o += a[i] * b[j] * r; break;
        default: break;
      }
    }
  if (debug) {
    LogBlock("Pairs", raw, kBlock, kBlock);
    LogBlock("P_Save", acc, 9, 9);
  }
}

}  // namespace

void PairOverlap(const PairAtom &A, const PairAtom &B, double V[kBlock * kBlock]) {
  const bool dzA = IsDoubleZeta(A), dzB = IsDoubleZeta(B);
  double raw11[kBlock * kBlock], raw[kBlock * kBlock];
  DiatomOverlapIntegrals(A, B, 1, 1, raw11);
  if (!dzA && !dzB) {
    std::copy(raw11, raw11 + kBlock * kBlock, V);
    return;
  }
  double a1[kBlock], a2[kBlock], b1[kBlock], b2[kBlock], one[kBlock];
  Coefficients(A, 1, a1);
  Coefficients(A, 2, a2);
  Coefficients(B, 1, b1);
  Coefficients(B, 2, b2);
  Unit(one);
  if (dzA && dzB) {
    DoubleZetaOverlap(1, a1, b1, raw11, V);
    DiatomOverlapIntegrals(A, B, 1, 2, raw);
    DoubleZetaOverlap(5, a1, b2, raw, V);
    DiatomOverlapIntegrals(A, B, 2, 1, raw);
    DoubleZetaOverlap(5, a2, b1, raw, V);
    DiatomOverlapIntegrals(A, B, 2, 2, raw);
    DoubleZetaOverlap(2, a2, b2, raw, V);
  } else if (dzB) {
    DoubleZetaOverlap(1, one, b1, raw11, V);
    DiatomOverlapIntegrals(A, B, 1, 2, raw);
    DoubleZetaOverlap(3, one, b2, raw, V);
  } else {
    DoubleZetaOverlap(1, a1, one, raw11, V);
    DiatomOverlapIntegrals(A, B, 2, 1, raw);
    DoubleZetaOverlap(4, a2, one, raw, V);
  }
  // s and p pairs carry no coefficient: the s, p exponents are the same in both sets.
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) V[i + kBlock * j] = raw11[i + kBlock * j];
}

}  // namespace eht
