// A classical point charge against the s and p distributions of an NDDO atom.
#include <gtest/gtest.h>

#include <cmath>

#include "semiempirical/integrals/nddo_sp_pair.hpp"
#include "semiempirical/integrals/point_charges_nddo.hpp"
#include "spd_test_support.hpp"

namespace {

using spdtest::Atom;
// Tests the Coulomb integrals between a unit charge at B and the ten s and p products of A, stored
// as a packed lower triangle over s, px, py, pz: 0 is ss, 1, 3, 6 are the p-s products and 2, 5, 9
// the squares. The routine takes the vector from B to A and its length in angstrom, and overwrites
// the vector with its unit vector. The derivative form returns four blocks of ten, values first
// and then the x, y and z derivatives, with the core factor laid out the same way.
constexpr double kE = 27.211396, kBohr = 1.889725985;

AtomParams SpAtom() {
  AtomParams a = Atom(17).ap;
  // Four orbitals, s and three p, keep d functions out of the comparison.
  a.natorb = 4;
  return a;
}

TEST(PointChargeNddo, ChargeOnTheAxis) {
  const AtomParams A = SpAtom(), &B = Atom(1).ap;
  double v[3] = {0.0, 0.0, -2.1}, val[10], factor = 0.0;
  NNDOGammaMuB(A, B, v, 2.1, val, &factor);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[2], -1.0);
  EXPECT_DOUBLE_EQ(val[2], val[5]);  // (px px|B) = (py py|B) = pi-pi
  // With no x or y component, products odd in x or y vanish by symmetry.
  for (int j : {1, 3, 4, 7, 8}) EXPECT_EQ(val[j], 0.0) << j;
  // sigma-sigma along z differs from pi-pi; (pz s|B) carries the sign of the axis.
  EXPECT_NE(val[9], val[2]);
  // Turning the axis round flips the dipole-like (pz s|B) but leaves the quadratic (pz pz|B) as it
  // was.
  double w[3] = {0.0, 0.0, 2.1}, val2[10];
  NNDOGammaMuB(A, B, w, 2.1, val2, &factor);
  EXPECT_DOUBLE_EQ(val2[6], -val[6]);
  EXPECT_DOUBLE_EQ(val2[9], val[9]);
}

// The local values are those of the sp multipole scheme with B as an s-only atom, and the
// molecular values follow the sp pair driver's frame: (mu nu|B) = -e1b / Z_B.
TEST(PointChargeNddo, AgreesWithTheSpPairOfAnSOnlyPartner) {
  const AtomParams A = SpAtom(), &B = Atom(1).ap;
  const double xa[3] = {0.4, -0.9, 0.3}, xb[3] = {-0.7, 0.2, 1.1};
  for (int flip = 0; flip < 2; ++flip) {
    // The two passes give z differences of -0.8 and -1.4.
    double xA[3] = {xa[0], xa[1], flip ? -xa[2] : xa[2]};
    const double d[3] = {xA[0] - xb[0], xA[1] - xb[1], xA[2] - xb[2]};
    const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double v[3] = {d[0], d[1], d[2]}, val[10], factor;
    NNDOGammaMuB(A, B, v, R, val, &factor);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], d[k] / R, 1e-15);
    double block[10], e1b[10], e2a[10], ri[22], core;
    int offset = 0;
    NDDO2Cen2EleSP(10, A, B, xA, xb, &offset, &core, e1b, e2a, block, ri, -1);
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(val[j], -e1b[j] / B.core, 1e-12) << j;
    // (p_i p_j|B) = sigma-sigma r_i r_j + pi-pi (delta_ij - r_i r_j).
    const int pp[3][3] = {{2, 4, 7}, {4, 5, 8}, {7, 8, 9}};
    // Local-frame integrals along and across the axis. For a unit vector (0, 0, 1) the formula
    // below gives val[9] = ss and val[2] = pipi.
    const double ss = ri[2], pipi = ri[3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(val[pp[i][j]], ss * v[i] * v[j] + pipi * ((i == j) - v[i] * v[j]), 1e-12);
  }
}

TEST(PointChargeNddo, HydrogenHasOnlyTheMonopole) {
  const AtomParams &A = Atom(1).ap, &B = Atom(1).ap;
  // The vector has length sqrt(0.09 + 0.16 + 1.44) = 1.3, matching the R passed with it.
  double v[3] = {0.3, 0.4, 1.2}, val[40], f[4];
  NNDOGammaMuBDerivative(A, B, v, 1.3, val, f);
  const double rho = 0.5 / A.kelvo[kHalfInvRhoMono] + 0.5 / B.kelvo[kHalfInvRhoMono];
  const double Rb = 1.3 * kBohr;
  EXPECT_NEAR(val[0], kE / std::sqrt(Rb * Rb + rho * rho), 1e-12);
  // The last kBohr is the chain rule from bohr to angstrom. The v[k] used below are unit
  // components, since the call has already normalised v.
  const double dss = -kE * Rb / std::pow(Rb * Rb + rho * rho, 1.5) * kBohr;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(val[10 * (k + 1)], dss * v[k], 1e-12);
  for (int j = 1; j < 10; ++j)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(val[10 * k + j], 0.0);
}

TEST(PointChargeNddo, LargeDistanceAndCoreFactor) {
  const AtomParams A = SpAtom(), &B = Atom(1).ap;
  const double R = 2000.0;
  double v[3] = {R * 0.6, 0.0, -R * 0.8}, val[10], factor;
  NNDOGammaMuB(A, B, v, R, val, &factor);
  const double coulomb = kE / (R * kBohr);
  // The p-p corrections fall off as 1/R^2 relative to the monopole, the p-s terms only as 1/R,
  // hence the looser bound on the latter.
  for (int j : {0, 2, 5, 9}) EXPECT_NEAR(val[j], coulomb, 1e-6 * coulomb) << j;
  for (int j : {1, 3, 6}) EXPECT_LT(std::fabs(val[j]), 1e-3 * coulomb) << j;
  EXPECT_NEAR(factor, 1.0, 1e-15);
  // Without exponents the factor is 2 + 1/R: only B's exponential is divided by R.
  std::array<double, KELVO_WIDTH> ra = Atom(17).row, rb = Atom(1).row;
  // The rows are local copies, so the shared parameters stay unchanged; they must outlive A0 and
  // B0, which point into them. At R = 1.5 the expected factor is 2.6667.
  ra[kAlpha] = rb[kAlpha] = 0.0;
  AtomParams A0 = A, B0 = B;
  A0.kelvo = ra.data();
  B0.kelvo = rb.data();
  double w[3] = {0.0, 1.5, 0.0};
  NNDOGammaMuB(A0, B0, w, 1.5, val, &factor);
  EXPECT_DOUBLE_EQ(factor, 2.0 + 1.0 / 1.5);
}

TEST(PointChargeNddo, DerivativesMatchCentralDifferences) {
  const AtomParams A = SpAtom(), &B = Atom(1).ap;
  const double d0[3] = {0.7, -1.3, 0.45};
  auto eval = [&](const double *d, double *val, double *factor) {
    // Works on a copy, because the routine normalises its vector in place and d must stay a
    // displacement.
    double v[3] = {d[0], d[1], d[2]};
    NNDOGammaMuB(A, B, v, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), val, factor);
  };
  double v[3] = {d0[0], d0[1], d0[2]}, val[40], f[4];
  NNDOGammaMuBDerivative(A, B, v, std::sqrt(d0[0] * d0[0] + d0[1] * d0[1] + d0[2] * d0[2]), val,
                         f);
  double base[10], fb;
  eval(d0, base, &fb);
  for (int j = 0; j < 10; ++j) EXPECT_DOUBLE_EQ(val[j], base[j]);
  EXPECT_DOUBLE_EQ(f[0], fb);
  const double h = 1e-5;
  for (int k = 0; k < 3; ++k) {
    double dp[3] = {d0[0], d0[1], d0[2]}, dm[3] = {d0[0], d0[1], d0[2]};
    dp[k] += h;
    dm[k] -= h;
    double vp[10], vm[10], fp, fm;
    eval(dp, vp, &fp);
    eval(dm, vm, &fm);
    for (int j = 0; j < 10; ++j)
      EXPECT_TRUE(spdtest::Near(val[10 * (k + 1) + j], (vp[j] - vm[j]) / (2 * h), 1e-6))
          << "k=" << k << " j=" << j << ": " << val[10 * (k + 1) + j] << " vs "
          << (vp[j] - vm[j]) / (2 * h);
    EXPECT_TRUE(spdtest::Near(f[1 + k], (fp - fm) / (2 * h), 1e-6)) << k;
  }
}

TEST(PointChargeNddo, CoincidentPositionsStayFinite) {
  const AtomParams A = SpAtom(), &B = Atom(1).ap;
  double v[3] = {0.0, 0.0, 0.0}, val[40], f[4];
  NNDOGammaMuBDerivative(A, B, v, 0.0, val, f);
  for (double x : val) EXPECT_TRUE(std::isfinite(x));
  for (double x : f) EXPECT_TRUE(std::isfinite(x));
  // A zero vector has no direction, so the routine settles on +z.
  EXPECT_EQ(v[2], 1.0);
  EXPECT_DOUBLE_EQ(val[2], val[5]);
  // A separation of 1e-9 must give the same integrals as exactly zero.
  double w[3] = {0.0, 0.0, 0.0}, e[10], factor;
  NNDOGammaMuB(A, B, w, 1e-9, e, &factor);
  for (int j = 0; j < 10; ++j) EXPECT_DOUBLE_EQ(e[j], val[j]);
}

TEST(PointChargeNddo, DebugLines) {
  spdtest::TextCapture texts(1);
  const AtomParams A = SpAtom(), &B = Atom(1).ap;
  double v[3] = {0.0, 0.0, 1.0}, val[10], factor;
  NNDOGammaMuB(A, B, v, 1.0, val, &factor);
  const auto lines = texts.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // The printed atom numbers are one less than the slots 17 and 1.
  EXPECT_EQ(lines[0], "Coulomb Integrals beteen Atom  16 and Atom   0");
  char first[80];
  std::snprintf(first, sizeof first, "%13.6f, %13.6f, %13.6f, %13.6f, %13.6f", val[0], val[1],
                val[2], val[3], val[4]);
  EXPECT_EQ(lines[1], first);
  double w[3] = {0.0, 0.0, 1.0}, dv[40], df[4];
  NNDOGammaMuBDerivative(A, B, w, 1.0, dv, df);
  EXPECT_EQ(texts.Lines().size(), 4u);
}

}  // namespace
