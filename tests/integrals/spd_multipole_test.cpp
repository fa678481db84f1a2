// Multipole-multipole interactions over s, p and d distributions and their R-derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "semiempirical/integrals/nddo_multipole_spd.hpp"
#include "spd_test_support.hpp"

namespace {

using spdtest::Atom;

// Checks the 132 interaction values between charge, dipole and quadrupole components of two atoms,
// and their derivatives with respect to the distance R. The slot layout is pinned down in three
// ways: by which slots are non-zero for given highest angular momenta, by which ones agree through
// symmetry about the pair axis, and by a direct sum over point charges. ListsOf supplies the
// charge distances and additive terms that NddoMulIntSpd and NddoMulIntSpdDr read along with R.
// The derivatives are compared with central differences of the values and, for the monopole slot,
// with a closed form.
struct Lists {
  // D holds two dipole and three quadrupole charge distances, indexed by the kD constants. rho
  // holds the additive terms: 0 to 2 for the ss, pp and dd monopoles, 3 and 4 for the sp and pd
  // dipoles, 5 to 7 for the pp, sd and dd quadrupoles.
  double D[5], rho[8];
};
Lists ListsOf(int Z) {
  Lists l;
  NddoDMultipoleLists(Atom(Z).rec, l.D, l.rho);
  return l;
}
// Highest angular momentum, valid for the elements used here: hydrogen has s alone, silicon and
// chlorine go up to d.
int LOf(int Z) { return Z == 1 ? 0 : 2; }

TEST(SpdMultipole, TwoSAtomsFillOnlyTheMonopoleSlot) {
  const double DA[5] = {0}, DB[5] = {0};
  const double rA[8] = {0.7, 9, 9, 9, 9, 9, 9, 9}, rB[8] = {1.1, 9, 9, 9, 9, 9, 9, 9};
  double out[132];
  ASSERT_EQ(NddoMulIntSpd(0, 0, 0.0, DA, DB, rA, rB, out), 1);
  EXPECT_NEAR(out[0], EvPerHartree / (0.7 + 1.1), 1e-13);
  for (int j = 1; j < 132; ++j) EXPECT_EQ(out[j], 0.0) << j;
  ASSERT_EQ(NddoMulIntSpd(0, 0, 3.0, DA, DB, rA, rB, out), 1);
  // R and the summed additive terms combine as sqrt(R^2 + rho^2): here sqrt(9 + 3.24) = 3.499, and
  // at R = 0 above just 1.8.
  EXPECT_NEAR(out[0], EvPerHartree / std::sqrt(9.0 + 1.8 * 1.8), 1e-13);
}

TEST(SpdMultipole, FilledSlotsFollowTheHighestL) {
  const Lists cl = ListsOf(17), h = ListsOf(1);
  double out[132];
  NddoMulIntSpd(2, 0, 2.5, cl.D, h.D, cl.rho, h.rho, out);
  std::set<int> nz;
  for (int j = 0; j < 132; ++j)
    if (out[j] != 0.0) nz.insert(j);
  // The s atom offers only q ss, so these are the components of A that interact with a charge on
  // the axis: monopoles 0, 3, 6, the z dipoles 44, 47 and Qzz 60, 63, 66.
  EXPECT_EQ(nz, (std::set<int>{0, 3, 6, 44, 47, 60, 63, 66}));
  NddoMulIntSpd(0, 2, 2.5, h.D, cl.D, h.rho, cl.rho, out);
  nz.clear();
  for (int j = 0; j < 132; ++j)
    if (out[j] != 0.0) nz.insert(j);
  EXPECT_EQ(nz, (std::set<int>{0, 1, 2, 9, 12, 15, 18, 21}));
  // An sp atom against a d atom: A has q ss, q pp, the sp dipoles and the pp quadrupoles, so
  // exactly the slots that need a dd monopole, a pd dipole or an sd or dd quadrupole on A stay 0.
  NddoMulIntSpd(1, 2, 2.5, cl.D, cl.D, cl.rho, cl.rho, out);
  std::set<int> zero = {6, 7, 8, 11, 14, 17, 20, 23, 26, 27, 31, 32, 33, 36, 37, 41, 42, 43,
                        47, 48, 49, 52, 53, 57, 58, 59};
  for (int first : {63, 71, 78, 86, 93, 101, 108, 117, 126}) {
    // Each range covers the sd and dd quadrupoles of A: 2 x 2 slots against the two dipoles of B,
    // as in 71 to 74, otherwise 2 x 3, as in 63 to 68.
    const int last = first == 71 || first == 86 || first == 101 ? first + 3 : first + 5;
    for (int j = first; j <= last; ++j) zero.insert(j);
  }
  for (int j = 0; j < 132; ++j) {
    if (zero.count(j))
      EXPECT_EQ(out[j], 0.0) << j;
    else
      EXPECT_NE(out[j], 0.0) << j;
  }
}

TEST(SpdMultipole, TransverseOrientationsAgree) {
  const Lists cl = ListsOf(17), si = ListsOf(14);
  double out[132];
  NddoMulIntSpd(2, 2, 3.7, cl.D, si.D, cl.rho, si.rho, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[34 + k], out[24 + k]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[38 + k], out[28 + k]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[99 + k], out[84 + k]);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out[105 + k], out[90 + k]);
  // Qxx and Qxy are the same charges turned by 45 degrees. Their values agree by symmetry but may
  // round differently, hence a relative tolerance here and exact equality for the x and y pairs
  // above.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[114 + k], out[123 + k], 1e-12 * std::fabs(out[123 + k]));
}

TEST(SpdMultipole, ZeroDipoleDistanceSilencesThatDipole) {
  Lists a = ListsOf(17);
  const Lists b = ListsOf(14);
  // With D = 0 the charges +1/2 and -1/2 coincide and cancel, whatever the additive term is.
  a.D[kDsp] = 0.0;
  double out[132];
  NddoMulIntSpd(2, 2, 3.1, a.D, b.D, a.rho, b.rho, out);
  // Slots with the sp dipole of A: ux 24, 25, 28-30; uy 34, 35, 38-40; uz 44-46, 50, 51, 54-56.
  for (int j : {24, 25, 28, 29, 30, 34, 35, 38, 39, 40, 44, 45, 46, 50, 51, 54, 55, 56})
    EXPECT_NEAR(out[j], 0.0, 1e-14) << j;
  EXPECT_NE(out[26], 0.0);  // the pd dipole of A still interacts
}

// Point charges of each component in the local frame, the atom at the origin: the models that
// the interaction functions sum (with a = sqrt(2) D: dipoles +-1/2 at +-D; Qzz +1/4 at +-a on z
// and -1/8 at +-a on x and on y; Qxz, Qyz +-1/4 at the corners (+-D, +-D); Qxx +1/4 at +-a on x
// and -1/4 at +-a on y; Qxy the same turned by 45 degrees).
struct Charge {
  double q, x, y, z;
};
// Writes up to six charges to c and returns their number, so c needs room for six. Except for q,
// the charges of a component add to zero: for Qzz, 2 * 0.25 - 4 * 0.125 = 0.
int Model(int comp, double D, Charge *c) {
  const double a = 1.4142135623730951 * D, h = a / 1.4142135623730951;
  switch (comp) {
    case 0: c[0] = {1, 0, 0, 0}; return 1;                               // q
    case 1: c[0] = {0.5, D, 0, 0}, c[1] = {-0.5, -D, 0, 0}; return 2;    // ux
    case 2: c[0] = {0.5, 0, D, 0}, c[1] = {-0.5, 0, -D, 0}; return 2;    // uy
    case 3: c[0] = {0.5, 0, 0, D}, c[1] = {-0.5, 0, 0, -D}; return 2;    // uz
    case 4:                                                              // Qxz
      c[0] = {0.25, D, 0, D}, c[1] = {0.25, -D, 0, -D}, c[2] = {-0.25, D, 0, -D},
      c[3] = {-0.25, -D, 0, D};
      return 4;
    case 5:                                                              // Qyz
      c[0] = {0.25, 0, D, D}, c[1] = {0.25, 0, -D, -D}, c[2] = {-0.25, 0, D, -D},
      c[3] = {-0.25, 0, -D, D};
      return 4;
    case 6:                                                              // Qxx (x2-y2)
      c[0] = {0.25, a, 0, 0}, c[1] = {0.25, -a, 0, 0}, c[2] = {-0.25, 0, a, 0},
      c[3] = {-0.25, 0, -a, 0};
      return 4;
    case 7:                                                              // Qxy
      c[0] = {0.25, h, h, 0}, c[1] = {0.25, -h, -h, 0}, c[2] = {-0.25, h, -h, 0},
      c[3] = {-0.25, -h, h, 0};
      return 4;
    default:                                                             // Qzz
      c[0] = {0.25, 0, 0, a}, c[1] = {0.25, 0, 0, -a}, c[2] = {-0.125, a, 0, 0},
      c[3] = {-0.125, -a, 0, 0}, c[4] = {-0.125, 0, a, 0}, c[5] = {-0.125, 0, -a, 0};
      return 6;
  }
}
double PointChargeEnergy(int compA, double DA, int compB, double DB, double R, double rho) {
  Charge a[6], b[6];
  const int na = Model(compA, DA, a), nb = Model(compB, DB, b);
  double e = 0.0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      // A lies at +R on the z axis of B. Reversing this would flip the sign of odd products such
      // as q with uz.
      const double dx = a[i].x - b[j].x, dy = a[i].y - b[j].y, dz = a[i].z + R - b[j].z;
      e += a[i].q * b[j].q / std::sqrt(dx * dx + dy * dy + dz * dz + rho * rho);
    }
  return EvPerHartree * e;
}

TEST(SpdMultipole, SlotsMatchPointChargeModels) {
  const Lists A = ListsOf(17), B = ListsOf(14);
  const double R = 3.3;
  double out[132];
  NddoMulIntSpd(2, 2, R, A.D, B.D, A.rho, B.rho, out);
  const int dip[2] = {kDsp, kDpd}, quad[3] = {kDpp, kDsd, kDdd};
  // The additive terms of the two components enter as one sum. Together the loops below visit each
  // of the slots 0 to 131 once.
  auto check = [&](int slot, int ca, double dA, int cb, double dB, double rho) {
    EXPECT_NEAR(out[slot], PointChargeEnergy(ca, dA, cb, dB, R, rho), 1e-12) << "slot " << slot;
  };
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) check(3 * a + b, 0, 0, 0, 0, A.rho[a] + B.rho[b]);
  for (int a = 0; a < 3; ++a)
    for (int y = 0; y < 2; ++y) {
      // The monopole index runs fastest whichever atom holds it: y = 1 and a = 2 give 9 + 3 + 2 =
      // 14, q dd of A with the pd dipole of B.
      check(9 + 3 * y + a, 0, 0, 3, B.D[dip[y]], A.rho[a] + B.rho[3 + y]);
      check(44 + 3 * y + a, 3, A.D[dip[y]], 0, 0, A.rho[3 + y] + B.rho[a]);
    }
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) {
      const double rho = A.rho[3 + x] + B.rho[3 + y];
      check(24 + 2 * x + y, 1, A.D[dip[x]], 1, B.D[dip[y]], rho);
      check(34 + 2 * x + y, 2, A.D[dip[x]], 2, B.D[dip[y]], rho);
      check(50 + 2 * x + y, 3, A.D[dip[x]], 3, B.D[dip[y]], rho);
    }
  for (int x = 0; x < 2; ++x)
    for (int w = 0; w < 3; ++w) {
      check(28 + 3 * x + w, 1, A.D[dip[x]], 4, B.D[quad[w]], A.rho[3 + x] + B.rho[5 + w]);
      check(38 + 3 * x + w, 2, A.D[dip[x]], 5, B.D[quad[w]], A.rho[3 + x] + B.rho[5 + w]);
      // With the quadrupole on A the dipole of B runs fastest: w = 1 and x = 1 give 84 + 2 + 1 =
      // 87, Qxz sd of A with ux pd of B.
      check(84 + 2 * w + x, 4, A.D[quad[w]], 1, B.D[dip[x]], A.rho[5 + w] + B.rho[3 + x]);
      check(99 + 2 * w + x, 5, A.D[quad[w]], 2, B.D[dip[x]], A.rho[5 + w] + B.rho[3 + x]);
    }
  for (int v = 0; v < 3; ++v)
    for (int w = 0; w < 3; ++w) {
      const double rho = A.rho[5 + v] + B.rho[5 + w];
      check(90 + 3 * v + w, 4, A.D[quad[v]], 4, B.D[quad[w]], rho);
      check(105 + 3 * v + w, 5, A.D[quad[v]], 5, B.D[quad[w]], rho);
      check(114 + 3 * v + w, 6, A.D[quad[v]], 6, B.D[quad[w]], rho);
      check(123 + 3 * v + w, 7, A.D[quad[v]], 7, B.D[quad[w]], rho);
      check(75 + 3 * v + w, 8, A.D[quad[v]], 8, B.D[quad[w]], rho);
    }
  for (int w = 0; w < 3; ++w) {
    for (int a = 0; a < 3; ++a) {
      check(15 + 3 * w + a, 0, 0, 8, B.D[quad[w]], A.rho[a] + B.rho[5 + w]);
      check(60 + 3 * w + a, 8, A.D[quad[w]], 0, 0, A.rho[5 + w] + B.rho[a]);
    }
    for (int x = 0; x < 2; ++x) {
      check(54 + 3 * x + w, 3, A.D[dip[x]], 8, B.D[quad[w]], A.rho[3 + x] + B.rho[5 + w]);
      check(69 + 2 * w + x, 8, A.D[quad[w]], 3, B.D[dip[x]], A.rho[5 + w] + B.rho[3 + x]);
    }
  }
}

class SpdMultipoleDerivative : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SpdMultipoleDerivative, EverySlotMatchesACentralDifference) {
  const auto [ZA, ZB] = GetParam();
  const Lists A = ListsOf(ZA), B = ListsOf(ZB);
  const int lA = LOf(ZA), lB = LOf(ZB);
  const double h = 1e-5;
  // At R = 0 the lower point of the difference lies at -h, so the value function has to continue
  // smoothly through zero.
  for (double R : {0.0, 0.4, 1.7, 3.9, 8.0}) {
    double d[132], vp[132], vm[132], v[132];
    ASSERT_EQ(NddoMulIntSpdDr(lA, lB, R, A.D, B.D, A.rho, B.rho, d), 1);
    NddoMulIntSpd(lA, lB, R, A.D, B.D, A.rho, B.rho, v);
    NddoMulIntSpd(lA, lB, R + h, A.D, B.D, A.rho, B.rho, vp);
    NddoMulIntSpd(lA, lB, R - h, A.D, B.D, A.rho, B.rho, vm);
    for (int j = 0; j < 132; ++j) {
      const double fd = (vp[j] - vm[j]) / (2 * h);
      EXPECT_TRUE(spdtest::Near(d[j], fd, 1e-6)) << "R=" << R << " slot " << j << ": " << d[j]
                                                  << " vs " << fd;
      // R = 0 is left out because a filled slot can vanish there and still have a slope: q with uz
      // is zero when both dipole charges are equally far away.
      if (R > 0.0 && v[j] == 0.0) {
        EXPECT_EQ(d[j], 0.0) << j;  // a slot that is not filled
      }
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Pairs, SpdMultipoleDerivative,
                         ::testing::Values(std::pair{1, 17}, std::pair{17, 1}, std::pair{17, 14},
                                           std::pair{14, 14}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>> &i) {
                           return "Z" + std::to_string(i.param.first) + "_Z" + std::to_string(i.param.second);
                         });

TEST(SpdMultipoleDerivative, MonopoleSlotClosedForm) {
  const double DA[5] = {0}, DB[5] = {0};
  const double rA[8] = {0.6, 0, 0, 0, 0, 0, 0, 0}, rB[8] = {0.9, 0, 0, 0, 0, 0, 0, 0};
  double d[132];
  for (double R : {0.5, 2.0, 400.0}) {
    NddoMulIntSpdDr(0, 0, R, DA, DB, rA, rB, d);
    const double w = R * R + 1.5 * 1.5;
    // Derivative of (R^2 + rho^2)^(-1/2) with rho = 0.6 + 0.9. At R = 0.5, w is 2.5 and the factor
    // is -0.5 / 3.953 = -0.1265.
    EXPECT_NEAR(d[0], -EvPerHartree * R / std::pow(w, 1.5), 1e-14);
    for (int j = 1; j < 132; ++j) EXPECT_EQ(d[j], 0.0);
  }
  NddoMulIntSpdDr(0, 0, 400.0, DA, DB, rA, rB, d);
  // At R = 400 the additive terms change the plain 1/R^2 law by about 1.5 * 2.25 / 160000 =
  // 2.1e-5, inside the 1e-4 allowed.
  EXPECT_NEAR(d[0], -EvPerHartree / (400.0 * 400.0), 1e-4 * EvPerHartree / (400.0 * 400.0));
}

}  // namespace
