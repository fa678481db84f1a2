// Overlap integrals of the extended-Hueckel basis against closed forms and against a direct
// numerical quadrature of the two Slater functions in prolate spheroidal coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "eht/eht_overlap.hpp"
#include "integrals/slater_test_support.hpp"
#include "semiempirical/frame/params.hpp"

namespace {

using eht::kBlock;
using eht::PairAtom;
// NumericalOverlap gives each of these equal s intervals its own 40-point rule, so the s direction
// has 3 * 40 = 120 nodes.
constexpr int kPanels = 3;

// Gauss-Legendre nodes and weights of order N mapped to [a, b].
template <int N>
void GaussLegendre(double a, double b, std::vector<double> &x, std::vector<double> &w) {
  // One static rule per N, built on the first call and shared by later ones; just the mapped
  // copies in x and w depend on a and b.
  static const slatertest::GaussLegendre<N> g;
  x.resize(N);
  w.resize(N);
  for (int i = 0; i < N; ++i) {
    // The rule lives on [-1, 1]: -1 lands on a, 0 on the midpoint and 1 on b, and the weights
    // scale with the half length.
    x[i] = static_cast<double>(0.5 * (b - a) * g.x[i] + 0.5 * (b + a));
    w[i] = static_cast<double>(0.5 * (b - a) * g.w[i]);
  }
}

// Normalised Slater function n, orbital k, exponent z at offset (x, y, z) from its centre.
double Slater(int n, int k, double zeta, double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  const int l = eht::kAngularL[k];
  // The radial factor (2 zeta)^(n+1/2) / sqrt((2n)!) makes the integral of r^(2n) exp(-2 zeta r)
  // equal to one; the last root normalises the angular part over the sphere.
  const double norm = std::pow(2 * zeta, n + 0.5) / std::sqrt(com_fact[2 * n]) * std::sqrt((2 * l + 1) / (4 * M_PI));
  // At the centre r^(n-1) is 1 for n = 1 and 0 above it, and functions with l > 0 vanish, so 1s
  // alone has a value there.
  if (r == 0.0) return l == 0 ? norm * (n == 1 ? 1.0 : 0.0) : 0.0;
  // AngularForm gets the unscaled offset and so carries a factor r^l; the power n - 1 - l takes it
  // out and leaves the radial r^(n-1).
  return norm * std::pow(r, n - 1 - l) * std::exp(-zeta * r) * eht::AngularForm(k, x, y, z);
}

// <A k | B j> by quadrature: xi = cosh s, eta = cos t around the A-B axis.
double NumericalOverlap(const double a[3], int na, int ka, double za, const double b[3], int nb, int kb, double zb) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double ez[3] = {-d[0] / R, -d[1] / R, -d[2] / R};  // from A to B
  double ex[3] = {1, 0, 0};
  // The helper axis must not be nearly parallel to ez, or the projection below would leave almost
  // nothing to normalise. With |ez[0]| at most 0.9, at least sqrt(1 - 0.81) = 0.44 of the x axis
  // remains.
  if (std::fabs(ez[0]) > 0.9) ex[0] = 0, ex[1] = 1;
  const double dot = ex[0] * ez[0] + ex[1] * ez[1] + ex[2] * ez[2];
  for (int c = 0; c < 3; ++c) ex[c] -= dot * ez[c];
  const double nx = std::sqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2]);
  for (double &v : ex) v /= nx;
  const double ey[3] = {ez[1] * ex[2] - ez[2] * ex[1], ez[2] * ex[0] - ez[0] * ex[2], ez[0] * ex[1] - ez[1] * ex[0]};
  const double mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  const double p = std::min(za, zb) * R / 2;
  // The distances to A and B add up to R * xi, so the product decays at least as fast as exp(-2 p
  // xi). At xi = 1 + 80 / p that is below exp(-160), and the tail beyond smax can be dropped.
  const double smax = std::acosh(1.0 + 80.0 / p);
  (void)0;
  std::vector<double> sx, sw, tx, tw, fx, fw;
  std::vector<double> px, pw;
  // Three panels in s, dense near the bond.
  for (int panel = 0; panel < kPanels; ++panel) {
    GaussLegendre<40>(smax * panel / kPanels, smax * (panel + 1) / kPanels, px, pw);
    sx.insert(sx.end(), px.begin(), px.end());
    sw.insert(sw.end(), pw.begin(), pw.end());
  }
  GaussLegendre<48>(0, M_PI, tx, tw);
  // Equally spaced angles integrate harmonics below order 16 exactly. Two f functions give at most
  // cos(6 phi), so 16 points add no error.
  const int nphi = 16;
  double total = 0;
  for (size_t i = 0; i < sx.size(); ++i) {
    const double xi = std::cosh(sx[i]), sh = std::sinh(sx[i]);
    for (size_t j = 0; j < tx.size(); ++j) {
      const double eta = std::cos(tx[j]), st = std::sin(tx[j]);
      // Both are measured from the midpoint: xi = eta = 1 gives rho = 0 and along = R / 2, which
      // is atom B.
      const double rho = R / 2 * sh * st, along = R / 2 * xi * eta;
      // The prolate volume element (R/2)^3 (xi^2 - eta^2), with sh and st from dxi = sinh s ds and
      // |deta| = sin t dt.
      const double vol = (R / 2) * (R / 2) * (R / 2) * (xi * xi - eta * eta) * sh * st * sw[i] * tw[j];
      for (int k = 0; k < nphi; ++k) {
        const double phi = 2 * M_PI * k / nphi;
        double q[3];
        for (int c = 0; c < 3; ++c) q[c] = mid[c] + along * ez[c] + rho * (std::cos(phi) * ex[c] + std::sin(phi) * ey[c]);
        total += vol * (2 * M_PI / nphi) * Slater(na, ka, za, q[0] - a[0], q[1] - a[1], q[2] - a[2]) *
                 Slater(nb, kb, zb, q[0] - b[0], q[1] - b[1], q[2] - b[2]);
      }
    }
  }
  return total;
}

// Builds a single-exponent atom. s and p share n and have equal first and second exponents; for d
// and f only the first is set, so a double-zeta test must fill in zeta2, cD1 and cD2 itself.
PairAtom Atom(int natorb, int n, int nd, int nf, double zs, double zp, double zd, double zf, double x, double y, double z) {
  PairAtom a;
  a.natorb = natorb;
  a.n[0] = a.n[1] = n;
  a.n[2] = nd;
  a.n[3] = nf;
  a.zeta1[0] = a.zeta2[0] = zs;
  a.zeta1[1] = a.zeta2[1] = zp;
  a.zeta1[2] = zd;
  a.zeta1[3] = zf;
  a.cD1 = a.cF1 = 1.0;
  a.pos[0] = x, a.pos[1] = y, a.pos[2] = z;
  return a;
}

TEST(EhtOverlap, HydrogenPairIsTheClosedForm) {
  const PairAtom a = Atom(1, 1, 0, 0, 1.3, 0, 0, 0, 0, 0, 0), b = Atom(1, 1, 0, 0, 1.3, 0, 0, 0, 0, 0, 1.4);
  double V[kBlock * kBlock];
  eht::PairOverlap(a, b, V);
  // Exponent times distance, 1.3 * 1.4.
  const double rho = 1.82;
  EXPECT_NEAR(V[0], std::exp(-rho) * (1 + rho + rho * rho / 3), 1e-13);
}

TEST(EhtOverlap, EqualExponentClosedFormsOfP) {
  const double rho = 2.3, z = 1.15, R = rho / z;
  // At rho = 0 this form gives -1 and the m = 1 form below gives +1: the sigma overlap of two p
  // functions carries the sign of z axes that face each other.
  EXPECT_NEAR(eht::ReducedOverlap(2, 2, 1, 1, 0, z, z, R),
              std::exp(-rho) * (-1 - rho - rho * rho / 5 + 2 * std::pow(rho, 3) / 15 + std::pow(rho, 4) / 15), 1e-13);
  EXPECT_NEAR(eht::ReducedOverlap(2, 2, 1, 1, 1, z, z, R),
              std::exp(-rho) * (1 + rho + 2 * rho * rho / 5 + std::pow(rho, 3) / 15), 1e-13);
}

TEST(EhtOverlap, RotationAlongMinusZAndIdentity) {
  double H[kBlock * kBlock];
  const double down[3] = {0, 0, -1};
  eht::HarmonicRotation(down, 4, H);
  // Entries 1 and 3 change sign and 2 does not, so the p block is a half turn and not an
  // inversion. The azimuth is undefined along z, and this pins the choice made there.
  EXPECT_NEAR(H[1 + 16 * 1], -1, 1e-14);
  EXPECT_NEAR(H[2 + 16 * 2], 1, 1e-14);
  EXPECT_NEAR(H[3 + 16 * 3], -1, 1e-14);
  const double up[3] = {0, 0, 1};
  eht::HarmonicRotation(up, 4, H);
  for (int i = 0; i < kBlock; ++i)
    for (int j = 0; j < kBlock; ++j) EXPECT_NEAR(H[i + 16 * j], i == j ? 1.0 : 0.0, 1e-14) << i << " " << j;
}

TEST(EhtOverlap, RotationIsOrthogonalAndMatchesTheF0Column) {
  const double u[3] = {0.36, -0.48, 0.8};
  double H[kBlock * kBlock];
  eht::HarmonicRotation(u, 4, H);
  for (int i = 0; i < kBlock; ++i)
    for (int j = 0; j < kBlock; ++j) {
      double d = 0;
      for (int k = 0; k < kBlock; ++k) d += H[k + 16 * i] * H[k + 16 * j];
      EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-13);
    }
  // The same u in polar form: s = sqrt(1 - 0.64) = 0.6, c = 0.36 / 0.6, sn = -0.48 / 0.6, and D is
  // cos(2 phi) = -0.28.
  const double z = 0.8, s = 0.6, c = 0.6, sn = -0.8, D = c * c - sn * sn;
  // Since c (3 - 4 c^2) is -cos(3 phi), entries 3, 4 and 5 hold the negatives of the plain
  // harmonics. These signs belong to the basis convention and must agree with the rotation code.
  const double f0[7] = {z * (5 * z * z - 3) / 2,
                        std::sqrt(6.0) / 4 * s * c * (5 * z * z - 1),
                        std::sqrt(6.0) / 4 * s * sn * (5 * z * z - 1),
                        -std::sqrt(15.0) * z * s * s * sn * c,
                        -std::sqrt(15.0) / 2 * z * s * s * D,
                        std::sqrt(10.0) / 4 * s * s * s * c * (3 - 4 * c * c),
                        -std::sqrt(10.0) / 4 * s * s * s * sn * (1 - 4 * c * c)};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(H[(9 + i) + 16 * 9], f0[i], 1e-13) << i;
}

TEST(EhtOverlap, CloseOrFarPairsGiveZeroBlocks) {
  double V[kBlock * kBlock];
  // At 0.0005 the true overlap is almost 1, so an exact 0 shows that the pair was skipped as too
  // close. V starts uninitialised, so the zero has to be written by the call.
  eht::PairOverlap(Atom(1, 1, 0, 0, 1.3, 0, 0, 0, 0, 0, 0), Atom(1, 1, 0, 0, 1.3, 0, 0, 0, 0, 0, 0.0005), V);
  EXPECT_EQ(V[0], 0.0);
  eht::PairOverlap(Atom(1, 1, 0, 0, 1.3, 0, 0, 0, 0, 0, 0), Atom(1, 1, 0, 0, 1.3, 0, 0, 0, 0, 0, 100.0), V);
  EXPECT_EQ(V[0], 0.0);
}

// Every pair of an f atom (Ce-like, 4f/5d/6s6p) and a d atom (Ti-like), off axis, against
// quadrature: the d-f entries with |m| = 2 are the ones a sign slip would turn.
TEST(EhtOverlap, SpdfBlockAgainstQuadrature) {
  const PairAtom f = Atom(16, 6, 5, 4, 1.6, 1.4, 2.1, 3.2, 0.3, -0.4, 0.2);
  const PairAtom d = Atom(9, 4, 3, 0, 1.5, 1.1, 1.9, 0, 1.9, 1.1, 2.6);
  double V[kBlock * kBlock];
  eht::PairOverlap(f, d, V);
  // Exponents and quantum numbers spelled out per orbital, in the block's order: one s, three p,
  // five d, seven f.
  const double zf[16] = {1.6, 1.4, 1.4, 1.4, 2.1, 2.1, 2.1, 2.1, 2.1, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2};
  const double zd[9] = {1.5, 1.1, 1.1, 1.1, 1.9, 1.9, 1.9, 1.9, 1.9};
  const int nf[16] = {6, 6, 6, 6, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4};
  const int nd[9] = {4, 4, 4, 4, 3, 3, 3, 3, 3};
  double largest = 0;
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 9; ++j) {
      const double q = NumericalOverlap(f.pos, nf[i], i, zf[i], d.pos, nd[j], j, zd[j]);
      // The row stride stays 16 although the second atom has just 9 orbitals.
      EXPECT_NEAR(V[i + 16 * j], q, 1e-10) << "orbitals " << i << ", " << j;
      largest = std::max(largest, std::fabs(q));
    }
  EXPECT_GT(largest, 0.05);  // the geometry gives overlaps worth comparing
}

TEST(EhtOverlap, DoubleZetaBlockIsTheContraction) {
  PairAtom ti = Atom(9, 4, 3, 0, 1.5, 1.1, 4.55, 0, 0, 0, 0);
  ti.zeta2[2] = 1.4;
  ti.cD1 = 0.4206;
  ti.cD2 = 0.7839;
  PairAtom c = Atom(4, 2, 0, 0, 1.625, 1.625, 0, 0, 1.2, 2.0, -0.7);
  double V[kBlock * kBlock], V1[kBlock * kBlock], V2[kBlock * kBlock];
  eht::PairOverlap(ti, c, V);
  eht::DiatomOverlapIntegrals(ti, c, 1, 1, V1);
  eht::DiatomOverlapIntegrals(ti, c, 2, 1, V2);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 4; ++j) {
      // Rows 0 to 3 are s and p, which are not contracted and come from the first exponent alone;
      // d rows mix both exponents.
      const double want = i <= 3 ? V1[i + 16 * j] : ti.cD1 * V1[i + 16 * j] + ti.cD2 * V2[i + 16 * j];
      EXPECT_NEAR(V[i + 16 * j], want, 1e-15);
    }
  // and d of Ti against quadrature of the contracted function
  for (int i = 4; i <= 8; ++i)
    for (int j = 0; j < 4; ++j) {
      // The check above takes both sides from the same integral code; this one does not depend on
      // it.
      const double q = ti.cD1 * NumericalOverlap(ti.pos, 3, i, 4.55, c.pos, 2, j, 1.625) +
                       ti.cD2 * NumericalOverlap(ti.pos, 3, i, 1.4, c.pos, 2, j, 1.625);
      EXPECT_NEAR(V[i + 16 * j], q, 1e-10);
    }
}

}  // namespace
