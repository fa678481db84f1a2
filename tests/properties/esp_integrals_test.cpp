// One-centre potential integrals against quadrature of the Laplace expansion, the published term
// counts and worked coefficients, the distance window and the selection rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "semiempirical/properties/esp_integrals.hpp"
#include "semiempirical/integrals/aux_integrals.hpp"
#include "slater_reference.hpp"

namespace {

using slater_reference::OneCentrePotential;

// Every member with its shells and the number of |m| cases.
struct Member {
  const char *name;
  int na, la, nb, lb;
  int cases;  // |m| = 0 .. cases - 1
};
const Member kMembers[] = {
    {"esps1s1", 1, 0, 1, 0, 1}, {"esps2s2", 2, 0, 2, 0, 1}, {"esps3s3", 3, 0, 3, 0, 1}, {"esps4s4", 4, 0, 4, 0, 1},
    {"esps5s5", 5, 0, 5, 0, 1}, {"esps6s6", 6, 0, 6, 0, 1}, {"esps7s7", 7, 0, 7, 0, 1}, {"espp2p2", 2, 1, 2, 1, 2},
    {"espp3p3", 3, 1, 3, 1, 2}, {"espp4p4", 4, 1, 4, 1, 2}, {"espp5p5", 5, 1, 5, 1, 2}, {"espp6p6", 6, 1, 6, 1, 2},
    {"espp7p7", 7, 1, 7, 1, 2}, {"espd3d3", 3, 2, 3, 2, 3}, {"espd4d4", 4, 2, 4, 2, 3}, {"espd5d5", 5, 2, 5, 2, 3},
    {"espd6d6", 6, 2, 6, 2, 3}, {"esps2p2", 2, 0, 2, 1, 1}, {"esps3p3", 3, 0, 3, 1, 1}, {"esps4p4", 4, 0, 4, 1, 1},
    {"esps5p5", 5, 0, 5, 1, 1}, {"esps6p6", 6, 0, 6, 1, 1}, {"esps7p7", 7, 0, 7, 1, 1}, {"esps4d3", 4, 0, 3, 2, 1},
    {"esps5d4", 5, 0, 4, 2, 1}, {"esps6d5", 6, 0, 5, 2, 1}, {"esps7d6", 7, 0, 6, 2, 1}, {"espp4d3", 4, 1, 3, 2, 2},
    {"espp5d4", 5, 1, 4, 2, 2}, {"espp6d5", 6, 1, 5, 2, 2}, {"espp7d6", 7, 1, 6, 2, 2},
};

// The member's value through its own function, m the (shared) signed m.
double CallMember(const Member &m, double R, double za, double zb, int sm) {
  double res[20], work[20];
  const std::string n = m.name;
  if (m.la == 0 && m.lb == 0) {
#define SS(f) if (n == #f) { f(R, za, zb, res, work); return res[0]; }
    SS(esps1s1) SS(esps2s2) SS(esps3s3) SS(esps4s4) SS(esps5s5) SS(esps6s6) SS(esps7s7)
  } else if (m.la == m.lb) {
#define LL(f) if (n == #f) { f(R, za, zb, sm, res, work); return res[0]; }
    LL(espp2p2) LL(espp3p3) LL(espp4p4) LL(espp5p5) LL(espp6p6) LL(espp7p7)
    LL(espd3d3) LL(espd4d4) LL(espd5d5) LL(espd6d6)
  } else if (m.la == 0) {
    LL(esps2p2) LL(esps3p3) LL(esps4p4) LL(esps5p5) LL(esps6p6) LL(esps7p7)
    LL(esps4d3) LL(esps5d4) LL(esps6d5) LL(esps7d6)
  } else {
#define PD(f) if (n == #f) { f(R, za, zb, sm, sm, res, work); return res[0]; }
    PD(espp4d3) PD(espp5d4) PD(espp6d5) PD(espp7d6)
  }
  ADD_FAILURE() << "no member " << n;
  return 0;
}

TEST(EspIntegrals, PublishedClosedFormsOf1s1sAnd3d3d) {
  // 1s-1s: 1/R (1 - (1 + zeta R) exp(-2 zeta R)).
  double res[20], work[20];
  for (double R : {0.01, 0.7, 3.0, 25.0}) {
    esps1s1(R, 1.24, res, work);
    EXPECT_NEAR(res[0], (1 - (1 + 1.24 * R) * std::exp(-2 * 1.24 * R)) / R, 1e-13 / R) << R;
  }
  // 3d-3d in Mulliken's auxiliary integrals as published, term by term, where they are accurate.
  const double zeta = 1.6;
  for (double R : {1.5, 3.0}) {
    const double x = zeta * R;
    double A[20], B[20];
    abint(A, B, x, x, 5);
    const double m0 = 9 * A[1] * B[0] - 6 * A[3] * B[0] + A[5] * B[0] + 9 * A[0] * B[1] + 18 * A[2] * B[1] -
                      7 * A[4] * B[1] + 18 * A[1] * B[2] + 28 * A[3] * B[2] - 6 * A[5] * B[2] - 6 * A[0] * B[3] +
                      28 * A[2] * B[3] + 18 * A[4] * B[3] - 7 * A[1] * B[4] + 18 * A[3] * B[4] + 9 * A[5] * B[4] +
                      A[0] * B[5] - 6 * A[2] * B[5] + 9 * A[4] * B[5];
    const double m1 = -A[1] * B[0] + A[3] * B[0] - A[0] * B[1] - A[2] * B[1] + 2 * A[4] * B[1] - A[1] * B[2] +
                      A[5] * B[2] + A[0] * B[3] - A[4] * B[3] + 2 * A[1] * B[4] - A[3] * B[4] - A[5] * B[4] +
                      A[2] * B[5] - A[4] * B[5];
    const double m2 = A[1] * B[0] - 2 * A[3] * B[0] + A[5] * B[0] + A[0] * B[1] - 2 * A[2] * B[1] + A[4] * B[1] -
                      2 * A[1] * B[2] + 4 * A[3] * B[2] - 2 * A[5] * B[2] - 2 * A[0] * B[3] + 4 * A[2] * B[3] -
                      2 * A[4] * B[3] + A[1] * B[4] - 2 * A[3] * B[4] + A[5] * B[4] + A[0] * B[5] - 2 * A[2] * B[5] +
                      A[4] * B[5];
    const double f = zeta * std::pow(x, 6);
    const double want[3] = {f / 576 * m0, f / 96 * m1, f / 384 * m2};
    for (int m = 0; m < 3; ++m) {
      espd3d3(R, zeta, m, res, work);
      EXPECT_NEAR(res[0], want[m], 1e-9) << "R " << R << " m " << m;
    }
  }
}

TEST(EspIntegrals, EveryMemberAgreesWithQuadrature) {
  // Distances from inside the distribution to far out (alpha >= 100 takes the scaled tables).
  const double Rs[] = {0.4, 1.7, 6.0, 40.0};
  for (const Member &m : kMembers)
    for (int a = 0; a < m.cases; ++a) {
      for (int sign : {1, -1}) {
        if (a == 0 && sign < 0) continue;
        const int sm = sign * a;
        for (double R : Rs) {
          // Exponents of the two orbitals differ for every member: the same-kind members take both.
          const double za = 1.3 + 0.1 * m.na, zb = 0.9 + 0.15 * m.nb;
          const double want = OneCentrePotential(m.na, m.la, sm, za, m.nb, m.lb, sm, zb, R);
          const double got = CallMember(m, R, za, zb, sm);
          EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want)))
              << m.name << " m " << sm << " R " << R;
        }
      }
    }
}

TEST(EspIntegrals, SameKindMembersWithOneExponentAndLargeR) {
  double res[20], work[20];
  // One exponent for both orbitals, and at large R one electron seen as a point charge.
  espd3d3(2.5, 1.8, -1, res, work);
  EXPECT_NEAR(res[0], OneCentrePotential(3, 2, -1, 1.8, 3, 2, -1, 1.8, 2.5), 1e-10);
  espp2p2(90.0, 3.0, 1, res, work);
  EXPECT_NEAR(res[0], OneCentrePotential(2, 1, 1, 3.0, 2, 1, 1, 3.0, 90.0), 1e-12);
  EXPECT_NEAR(res[0], 1 / 90.0, 1e-5);
  esps1s1(99.0, 8.0, res, work);  // alpha 792: beyond the plain auxiliary tables
  EXPECT_NEAR(res[0], 1 / 99.0, 1e-13);
}

TEST(EspIntegrals, WindowAndSelectionRules) {
  double res[20], work[20];
  struct Case {
    const char *what;
    double px;
    int n, la, ma, lb, mb;
    bool zero;
  };
  // Atom at the origin; P on the x axis at px.
  const Case cases[] = {
      {"at 0.001", 0.001, 2, 0, 0, 0, 0, true},
      {"at 100", 100.0, 2, 0, 0, 0, 0, true},
      {"just inside 0.001", 0.0011, 2, 0, 0, 0, 0, false},
      {"just inside 100", 99.99, 2, 0, 0, 0, 0, false},
      {"s-p with m 1", 2.0, 2, 0, 0, 1, 1, true},
      {"p-d with mp 1 md -1", 2.0, 4, 1, 1, 2, -1, true},
      {"d-d with m 3", 2.0, 3, 2, 3, 2, 3, true},
      {"unequal m", 2.0, 3, 1, 0, 1, 1, true},
      {"n 8", 2.0, 8, 0, 0, 0, 0, true},
      {"l 3", 2.0, 4, 3, 0, 3, 0, true},
      {"2s-2d has no member", 2.0, 2, 0, 0, 2, 0, true},
      {"p-p m 0", 2.0, 3, 1, 0, 1, 0, false},
  };
  for (const Case &c : cases) {
    getesp(0, 0, 0, c.n, c.la, c.ma, 1.5, c.lb, c.mb, 1.5, c.px, 0, 0, res, work);
    if (c.zero)
      EXPECT_EQ(res[0], 0.0) << c.what;
    else
      EXPECT_NE(res[0], 0.0) << c.what;
  }
  // m and -m give the same value.
  double v1, v2;
  espd3d3(1.2, 2.0, 1, res, work);
  v1 = res[0];
  espd3d3(1.2, 2.0, -1, res, work);
  v2 = res[0];
  EXPECT_EQ(v1, v2);
}

TEST(EspIntegrals, GetespChoosesTheMemberByNAndL) {
  double res[20], work[20];
  struct Case {
    int n, la, ma, lb, mb;
    int na, nb;  // the shells the member serves, first orbital first
  };
  const Case cases[] = {
      {2, 0, 0, 1, 0, 2, 2}, {2, 1, 0, 0, 0, 2, 2},  {4, 0, 0, 2, 0, 4, 3}, {3, 2, 0, 0, 0, 3, 4},
      {4, 2, 1, 1, 1, 4, 5}, {3, 2, -1, 1, -1, 3, 4}, {4, 1, 1, 2, 1, 4, 3}, {5, 2, 2, 2, 2, 4, 4},
      {3, 0, 0, 2, 0, 4, 3},  // the open cell, served as the 4s-3d pair
  };
  const double za = 1.7, zb = 1.1, R = 2.3;
  for (const Case &c : cases) {
    getesp(0.2, -0.1, 0.3, c.n, c.la, c.ma, za, c.lb, c.mb, zb, 0.2 + R, -0.1, 0.3, res, work);
    const double want = OneCentrePotential(c.na, c.la, c.ma, za, c.nb, c.lb, c.mb, zb, R);
    EXPECT_NEAR(res[0], want, 1e-9) << c.n << " " << c.la << " " << c.lb;
  }
}

}  // namespace
