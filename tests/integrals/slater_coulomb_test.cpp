// The Slater s-density Coulomb members: reference numbers, the integral by quadrature, gradients,
// band limits of the auxiliary integrals, the result slots and the shared work array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "semiempirical/integrals/aux_integrals.hpp"
#include "semiempirical/integrals/slater_coulomb.hpp"
#include "semiempirical/integrals/slater_coulomb_tables.hpp"
#include "semiempirical/integrals/slater_work.hpp"
#include "slater_test_support.hpp"
#include "spd_test_support.hpp"

namespace {

using slatertest::LD;

struct MemberInfo {
  const char *name;
  SlaterCoulombMember *f;
  int nA, nB;
};

const MemberInfo kMembers[] = {
    {"s11s11", s11s11, 1, 1}, {"s11s22", s11s22, 1, 2}, {"s11s33", s11s33, 1, 3},
    {"s11s44", s11s44, 1, 4}, {"s11s55", s11s55, 1, 5}, {"s22s22", s22s22, 2, 2},
    {"s22s33", s22s33, 2, 3}, {"s22s44", s22s44, 2, 4}, {"s22s55", s22s55, 2, 5},
    {"s33s33", s33s33, 3, 3}, {"s33s44", s33s44, 3, 4}, {"s33s55", s33s55, 3, 5},
    {"s44s44", s44s44, 4, 4}, {"s44s55", s44s55, 4, 5}, {"s55s55", s55s55, 5, 5},
};

struct Work {
  double res[20], B[20], powA[20], powB[20], AB[400];
};

// J with the second centre on the z axis, dJ/dR with it on the x axis.
double Value(SlaterCoulombMember *f, double zta, double ztb, double r) {
  Work w;
  f(0.0, 0.0, r, r, zta, ztb, 0, w.res, w.B, w.powA, w.powB, w.AB);
  return w.res[0];
}

double Slope(SlaterCoulombMember *f, double zta, double ztb, double r) {
  Work w;
  f(r, 0.0, 0.0, r, zta, ztb, 1, w.res, w.B, w.powA, w.powB, w.AB);
  EXPECT_EQ(w.res[2], 0.0);
  EXPECT_EQ(w.res[3], 0.0);
  return w.res[1];
}

double Rel(double got, double want) { return std::fabs(got / want - 1.0); }

// dJ/dR of the quadrature reference by a five-point difference.
double ExactSlope(int nA, int nB, double zta, double ztb, double r) {
  const LD h = 1e-3L * r;
  auto J = [&](LD x) { return slatertest::CoulombByQuadrature(nA, zta, nB, ztb, x); };
  return static_cast<double>((J(r - 2 * h) - 8 * J(r - h) + 8 * J(r + h) - J(r + 2 * h)) / (12 * h));
}

TEST(SlaterCoulomb, GradientsAcrossTheFormerBandLimitsOfTheAuxiliaryIntegrals) {
  // |beta| = 1 at these points; a difference quotient over r -+ 1e-6 once gave -0.2752 and
  // -0.4232.
  EXPECT_LT(Rel(Slope(s44s55, 1.2, 0.8, 2.5), -0.003437626444), 1e-9);
  EXPECT_LT(Rel(Slope(s55s55, 1.5, 1.0, 2.0), -0.005870923324), 1e-9);
  // Every member, across |beta| = 0.5, 1, 2 and 3, on both sides and inside a window of
  // 2e-6 / |zta - ztb|, against a five-point difference of the quadrature.
  for (const MemberInfo &m : kMembers) {
    for (double rb : {1.25, 2.5, 5.0, 7.5}) {
      for (double f : {-1e-6, -1e-9, 0.0, 1e-9, 1e-6}) {
        const double r = rb * (1 + f);
        EXPECT_LT(Rel(Slope(m.f, 1.2, 0.8, r), ExactSlope(m.nA, m.nB, 1.2, 0.8, r)), 1e-9)
            << m.name << " r " << r;
      }
    }
  }
}

TEST(SlaterCoulomb, EveryMemberAgainstQuadrature) {
  struct Set {
    double zta, ztb;
    std::vector<double> radii;
  };
  // Equal exponents (beta exactly 0), nearly equal ones and very different ones, every |beta|.
  const std::vector<double> all = {0.001, 0.01, 0.1, 0.5, 1, 2, 4, 8, 16, 40};
  const Set sets[] = {{0.7, 0.7, all},          {1.25, 1.25, all},      {2.3, 2.3, {0.001, 0.1, 1, 4, 16}},
                      {2.0, 1.0, all},          {1.0, 2.6, all},        {3.0, 1.2, {0.3, 1.1, 2.5, 5}},
                      {1.3, 1.25, {0.25, 1, 2, 9}}, {1.0, 1.0005, {0.01, 0.5, 2}}};
  for (const MemberInfo &m : kMembers) {
    for (const Set &s : sets) {
      for (double r : s.radii) {
        const LD want = slatertest::CoulombByQuadrature(m.nA, s.zta, m.nB, s.ztb, r);
        EXPECT_LT(Rel(Value(m.f, s.zta, s.ztb, r), static_cast<double>(want)), 1e-12)
            << m.name << " zta " << s.zta << " ztb " << s.ztb << " r " << r;
      }
    }
  }
}

TEST(SlaterCoulomb, GradientsAgainstDifferencesOfTheValues) {
  struct Pair {
    double zta, ztb;
  };
  const Pair pairs[] = {{0.7, 0.7}, {1.25, 1.25}, {2.3, 2.3}, {2.0, 1.0}, {1.0, 2.6}};
  for (const MemberInfo &m : kMembers) {
    for (const Pair &p : pairs) {
      for (double r : {0.3, 1.0, 2.0, 4.5, 8.0, 20.0}) {
        const double h = 1e-3 * r;
        auto J = [&](double x) { return Value(m.f, p.zta, p.ztb, x); };
        const double diff = (J(r - 2 * h) - 8 * J(r - h) + 8 * J(r + h) - J(r + 2 * h)) / (12 * h);
        EXPECT_LT(Rel(Slope(m.f, p.zta, p.ztb, r), diff), 1e-8)
            << m.name << " zta " << p.zta << " ztb " << p.ztb << " r " << r;
      }
    }
  }
}

TEST(SlaterCoulomb, LimitsAndSymmetry) {
  for (const MemberInfo &m : kMembers) {
    SCOPED_TRACE(m.name);
    // alpha >= 1000 leaves only the constant cell: a point charge.
    EXPECT_EQ(Value(m.f, 1.0, 1.0, 600.0), 1.0 / 600.0);
    EXPECT_DOUBLE_EQ(Slope(m.f, 1.0, 1.0, 600.0), -1.0 / (600.0 * 600.0));
    // Long range short of that.
    EXPECT_NEAR(Value(m.f, 2.5, 2.5, 40.0) * 40.0, 1.0, 1e-13);
    // Exchanging the exponents of two densities of one principal number (|beta| above 4).
    if (m.nA == m.nB) {
      for (double r : {4.5, 9.0, 15.0}) {
        EXPECT_LT(Rel(Value(m.f, 1.0, 2.0, r), Value(m.f, 2.0, 1.0, r)), 1e-12) << r;
        EXPECT_LT(Rel(Slope(m.f, 1.0, 2.0, r), Slope(m.f, 2.0, 1.0, r)), 1e-10) << r;
      }
    }
  }
  // The one-centre values as R falls, and at R = 0: 5/8, 93/256 and 26333/131072 times zeta.
  EXPECT_NEAR(Value(s11s11, 1.4, 1.4, 0.001), 5.0 / 8 * 1.4, 2e-6);
  EXPECT_NEAR(Value(s22s22, 1.4, 1.4, 0.001), 93.0 / 256 * 1.4, 2e-6);
  EXPECT_NEAR(Value(s44s44, 1.4, 1.4, 0.001), 26333.0 / 131072 * 1.4, 2e-6);
  for (double r : {0.0, 1e-9}) {
    EXPECT_NEAR(Value(s11s11, 1.4, 1.4, r), 5.0 / 8 * 1.4, 1e-15);
    EXPECT_NEAR(Value(s22s22, 1.4, 1.4, r), 93.0 / 256 * 1.4, 1e-15);
    EXPECT_NEAR(Value(s44s44, 1.4, 1.4, r), 26333.0 / 131072 * 1.4, 1e-15);
  }
  // The one-centre limit of different exponents, against the quadrature at a small distance.
  for (const MemberInfo &m : kMembers) {
    const double at0 = Value(m.f, 1.3, 0.7, 0.0);
    EXPECT_LT(Rel(at0, static_cast<double>(slatertest::CoulombByQuadrature(m.nA, 1.3, m.nB, 0.7, 1e-6))), 1e-11)
        << m.name;
    EXPECT_LT(Rel(Value(m.f, 1.3, 0.7, 4e-7), at0), 1e-12) << m.name;
  }
}

TEST(SlaterCoulomb, ResultSlotsGradientOrientationAndWorkArray) {
  const double x = 0.8, y = -1.1, z = 1.7, r = std::sqrt(x * x + y * y + z * z);
  const double zta = 1.3, ztb = 0.9;
  for (const MemberInfo &m : kMembers) {
    SCOPED_TRACE(m.name);
    double A[20], Bk[20];
    const double c = zta * r, d = ztb * r;
    abint(A, Bk, c + d, c - d, 19);

    // Work arrays and ab full of junk: the result depends on neither.
    Work w;
    for (double &v : w.res) v = 7.0;
    for (double &v : w.B) v = 7.0;
    for (double &v : w.AB) v = 7.0;
    for (auto &row : ab)
      for (double &v : row) v = 3.0;
    m.f(x, y, z, r, zta, ztb, 0, w.res, w.B, w.powA, w.powB, w.AB);
    const double J = w.res[0];
    EXPECT_EQ(J, Value(m.f, zta, ztb, r));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(w.res[k], A[k]);  // dir 0 leaves A_1..A_3
    // Nothing of a member is left in ab: a cell keeps the junk or is cleared.
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j) EXPECT_TRUE(ab[j][i] == 0.0 || ab[j][i] == 3.0) << i << " " << j;

    for (auto &row : ab)
      for (double &v : row) v = 0.0;
    m.f(x, y, z, r, zta, ztb, 1, w.res, w.B, w.powA, w.powB, w.AB);
    const double dJ = Slope(m.f, zta, ztb, r);
    EXPECT_EQ(w.res[0], A[0]);  // dir 1 leaves A_0
    EXPECT_DOUBLE_EQ(w.res[1], dJ * (x / r));
    EXPECT_DOUBLE_EQ(w.res[2], dJ * (y / r));
    EXPECT_DOUBLE_EQ(w.res[3], dJ * (z / r));
    for (auto &row : ab)
      for (double v : row) EXPECT_EQ(v, 0.0);

    // The reversed vector reverses the gradient.
    Work v;
    m.f(-x, -y, -z, r, zta, ztb, 1, v.res, v.B, v.powA, v.powB, v.AB);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(v.res[k], -w.res[k]);

    // r exactly 0 with dir 1: a zero gradient.
    m.f(0.0, 0.0, 0.0, 0.0, zta, ztb, 1, v.res, v.B, v.powA, v.powB, v.AB);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(v.res[k], 0.0);

    // Any other dir stores no result.
    for (int dir : {-1, 2}) {
      m.f(x, y, z, r, zta, ztb, dir, v.res, v.B, v.powA, v.powB, v.AB);
      for (int k = 0; k <= 3; ++k) EXPECT_EQ(v.res[k], A[k]) << dir;
    }
  }
  // The member whose tables exceed the shared array keeps its powers to itself.
  Work w;
  for (double &v : w.powA) v = 5.0;
  for (double &v : w.powB) v = 5.0;
  s55s55(x, y, z, r, zta, ztb, 1, w.res, w.B, w.powA, w.powB, w.AB);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(w.powA[k] + w.powB[k], 10.0);
}

TEST(SlaterCoulomb, MemberByPrincipalNumbers) {
  for (const MemberInfo &m : kMembers) EXPECT_EQ(SlaterCoulombMemberFor(m.nA, m.nB), m.f) << m.name;
  for (auto [nA, nB] : {std::pair{2, 1}, {0, 1}, {1, 6}, {5, 4}, {6, 6}})
    EXPECT_EQ(SlaterCoulombMemberFor(nA, nB), nullptr) << nA << nB;
}

TEST(SlaterCoulomb, DebugLines) {
  Work w;
  {
    spdtest::TextCapture quiet(0);
    s55s55(0, 0, 3, 3, 1, 1, 0, w.res, w.B, w.powA, w.powB, w.AB);
    EXPECT_TRUE(quiet.Lines().empty());
  }
  spdtest::TextCapture capture(1);
  s55s55(0, 0, 3, 3, 1, 1, 0, w.res, w.B, w.powA, w.powB, w.AB);
  s33s44(0, 0, 2, 2, 1, 1, 0, w.res, w.B, w.powA, w.powB, w.AB);
  s44s55(2, 0, 0, 2, 1, 1, 1, w.res, w.B, w.powA, w.powB, w.AB);
  const std::vector<std::string> lines = capture.Lines();
  const double gradient[3] = {w.res[1], w.res[2], w.res[3]};
  char v33[32], g[3][32], tail[160];
  std::snprintf(v33, sizeof v33, "%f", Value(s33s44, 1, 1, 2));
  for (int k = 0; k < 3; ++k) std::snprintf(g[k], sizeof g[k], "%f", gradient[k]);
  std::snprintf(tail, sizeof tail,
                "dir=1 xab=2.000000 yab=0.000000 zab=0.000000 r=2.000000 zta=1.000000 "
                "ztb=1.000000 s44s55=%s",
                g[0]);
  const std::vector<std::string> want = {
      "a[0] = 0.154641",
      "dir=0 xab=0.000000 yab=0.000000 zab=3.000000 r=3.000000 zta=1.000000 ztb=1.000000 "
      "s55s55=0.154641",
      "",  // the member's own line feed
      std::string("a[0] = ") + v33,
      "dir=0 xab=0.000000 yab=0.000000 zab=2.000000 r=2.000000 zta=1.000000 ztb=1.000000 "
      "s33s44=" + std::string(v33),
      std::string("a[1] = ") + g[0],
      std::string("a[2] = ") + g[1],
      std::string("a[3] = ") + g[2],
      tail,
      "",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
