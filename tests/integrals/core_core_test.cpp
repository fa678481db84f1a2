// Core-core repulsion of NDDO pairs: the exponential rules, the Gaussian terms with the boron
// sets, and the MINDO/3 records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "lib/util/edition.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "sp_test_support.hpp"

namespace {

using sptest::Atom;

struct Element {
  std::array<double, KELVO_WIDTH> kelvo{};
  std::array<double, AM1_WIDTH> am1{};
  AtomParams par;
  Element(int slot, double alpha, double core) {
    kelvo[kAlpha] = alpha;
    par = Atom(slot, slot <= 2 ? 1 : 4, kelvo.data(), am1.data());
    par.core = core;
  }
  void Gaussian(int i, double K, double L, double M) {
    am1[i] = K;
    am1[10 + i] = L;
    am1[20 + i] = M;
  }
};

TEST(NddoCoreCore, ExponentialRules) {
  const double gss = 9.5;
  // alpha = 0 on both atoms outside the N/O rule: f = 2, the energy is 3 E0.
  Element c(6, 0.0, 4.0), si(14, 0.0, 4.0);
  EXPECT_NEAR(NddoCoreCore(4, c.par, si.par, 1.7, gss), 3.0 * 16.0 * gss, 1e-12);
  // N-H at 1 A: the added (R - 1) term vanishes.
  Element n(7, 2.86, 5.0), h(1, 2.54, 1.0);
  const double e0 = 5.0 * gss;
  EXPECT_NEAR(NddoCoreCore(4, n.par, h.par, 1.0, gss), e0 * (1.0 + std::exp(-2.86) + std::exp(-2.54)), 1e-12);
  // At 1.3 A nitrogen's exponential is multiplied by R, whichever atom comes first.
  const double R = 1.3, want = e0 * (1.0 + R * std::exp(-2.86 * R) + std::exp(-2.54 * R));
  EXPECT_NEAR(NddoCoreCore(4, n.par, h.par, R, gss), want, 1e-12);
  EXPECT_NEAR(NddoCoreCore(4, h.par, n.par, R, gss), want, 1e-12);
  Element o(8, 3.16, 6.0);
  EXPECT_NEAR(NddoCoreCore(4, o.par, h.par, R, gss) / (6.0 * gss) - 1.0,
              R * std::exp(-3.16 * R) + std::exp(-2.54 * R), 1e-12);
  // Slot sums of 8 without N or O add nothing: He-C and Li-B.
  Element he(2, 1.5, 2.0), li(3, 1.2, 1.0), b(5, 2.1, 3.0);
  EXPECT_NEAR(NddoCoreCore(4, he.par, c.par, R, gss), 8.0 * gss * (2.0 + std::exp(-1.5 * R)), 1e-12);
  EXPECT_NEAR(NddoCoreCore(4, li.par, b.par, R, gss),
              3.0 * gss * (1.0 + std::exp(-1.2 * R) + std::exp(-2.1 * R)), 1e-12);
  // N-He (slot sum 9) takes the rule as well.
  EXPECT_NEAR(NddoCoreCore(4, n.par, he.par, R, gss),
              10.0 * gss * (1.0 + R * std::exp(-2.86 * R) + std::exp(-1.5 * R)), 1e-12);
  // A negative (ss|ss) product keeps its magnitude in the correction.
  EXPECT_NEAR(NddoCoreCore(4, li.par, b.par, R, -gss),
              -3.0 * gss + 3.0 * gss * (std::exp(-1.2 * R) + std::exp(-2.1 * R)), 1e-12);
}

TEST(NddoCoreCore, GaussianTermsOnlyForAm1AndPm3WithTheirFloor) {
  const double gss = 8.0, R = 1.4;
  Element c(6, 2.6, 4.0), h(1, 2.9, 1.0);
  c.Gaussian(0, 0.05, 5.0, 1.6);
  c.Gaussian(1, 0.0, 7.0, 1.0);     // K = 0: inactive whatever L and M say
  h.Gaussian(0, 0.12, 5.0, 1.2);
  h.Gaussian(2, -0.02, 2.0, 30.0);  // far from its centre: exp(-25)
  const double base = NddoCoreCore(4, c.par, h.par, R, gss);
  const double zz = 4.0;
  const double gauss = zz / R *
                       (0.05 * std::exp(-5.0 * 0.04) + 0.12 * std::exp(-5.0 * 0.04) - 0.02 * std::exp(-25.0));
  for (int method : {5, 7}) EXPECT_NEAR(NddoCoreCore(method, c.par, h.par, R, gss), base + gauss, 1e-12);
  EXPECT_EQ(NddoCoreCore(10, c.par, h.par, R, gss), base);
  gEdition = Edition::Pelmo;
  EXPECT_EQ(NddoCoreCore(6, c.par, h.par, R, gss), base);
  gEdition = Edition::Ndo;
  EXPECT_NEAR(NddoCoreCore(6, c.par, h.par, R, gss), base + gauss, 1e-12);
  gEdition = Edition::Pelmo;
}

TEST(NddoCoreCore, BoronTakesTheSetOfItsPartner) {
  const double gss = 7.0, R = 1.5;
  auto boronTerms = [&](int set, const Element &b) {
    double g = 0.0;
    for (int i = 0; i < 3; ++i) {
      const int at = 3 * (set - 1) + i;
      const double K = com_boron[at], L = com_boron[12 + at], M = com_boron[24 + at];
      if (K != 0.0) g += K * std::exp(std::max(-L * (R - M) * (R - M), -25.0));
    }
    for (int i = 3; i < 10; ++i)
      if (b.am1[i] != 0.0) g += b.am1[i] * std::exp(-b.am1[10 + i] * std::pow(R - b.am1[20 + i], 2));
    return g;
  };
  Element b(5, 2.1, 3.0);
  b.Gaussian(0, 9.0, 1.0, 1.0);  // the received first three terms are replaced
  b.Gaussian(4, 0.03, 4.0, 1.7);  // terms 4 to 10 stay
  struct Partner {
    int slot, set;
  };
  for (const Partner p : {Partner{1, 2}, Partner{6, 3}, Partner{9, 4}, Partner{17, 4}, Partner{35, 4},
                          Partner{53, 4}, Partner{7, 1}, Partner{14, 1}}) {
    Element other(p.slot, 0.0, 1.0);
    const double base = NddoCoreCore(4, b.par, other.par, R, gss);
    const double want = base + 3.0 / R * boronTerms(p.set, b);
    EXPECT_NEAR(NddoCoreCore(5, b.par, other.par, R, gss), want, 1e-12) << p.slot;
    EXPECT_NEAR(NddoCoreCore(5, other.par, b.par, R, gss), want, 1e-12) << p.slot;
    // PM3 reads boron's row as received.
    double received = 0.0;
    for (int i = 0; i < 10; ++i)
      if (b.am1[i] != 0.0) received += b.am1[i] * std::exp(-b.am1[10 + i] * std::pow(R - b.am1[20 + i], 2));
    EXPECT_NEAR(NddoCoreCore(7, b.par, other.par, R, gss), base + 3.0 / R * received, 1e-12);
  }
  // B-B: set 1 on both atoms.
  const double bb = NddoCoreCore(4, b.par, b.par, R, gss) + 9.0 / R * 2.0 * boronTerms(1, b);
  EXPECT_NEAR(NddoCoreCore(5, b.par, b.par, R, gss), bb, 1e-12);
  EXPECT_EQ(b.am1[0], 9.0);  // the parameter row itself is left as received
}

TEST(Mindo3CoreCore, PairRecordsAndTheNHAndOHRule) {
  MINDO3Param.assign(2 * 22155, 0.0);
  auto record = [](int a, int b) {
    const int M = std::max(a, b), m = std::min(a, b);
    return (M - 1) * M / 2 + m;
  };
  EXPECT_EQ(record(7, 1), 22);
  EXPECT_EQ(record(1, 8), 29);
  EXPECT_EQ(record(6, 1), 16);
  MINDO3Param[2 * (22 - 1)] = 1.49;
  MINDO3Param[2 * (16 - 1)] = 1.21;
  MINDO3Param[2 * (29 - 1)] = 1.01;
  std::array<double, KELVO_WIDTH> row{};
  AtomParams n = Atom(7, 4, row.data()), h = Atom(1, 1, row.data()), c = Atom(6, 4, row.data()),
             o = Atom(8, 4, row.data());
  const double R = 1.05, gamma = 11.0;
  auto energy = [&](double zz, double f) { return zz * gamma + std::fabs(zz * (14.399651703941002 / R - gamma) * f); };
  EXPECT_NEAR(Mindo3CoreCore(n, h, R, gamma), energy(5.0, 1.49 * std::exp(-R)), 1e-12);
  EXPECT_NEAR(Mindo3CoreCore(h, o, R, gamma), energy(6.0, 1.01 * std::exp(-R)), 1e-12);
  EXPECT_NEAR(Mindo3CoreCore(c, h, R, gamma), energy(4.0, std::exp(-1.21 * R)), 1e-12);
  // The record of slot 210 with itself is never read; beyond it f is 0.
  AtomParams last = Atom(210, 4, row.data());
  last.core = 7.0;
  MINDO3Param[2 * 22154] = 5.0;
  EXPECT_NEAR(Mindo3CoreCore(last, last, R, gamma), 49.0 * gamma, 1e-12);
  EXPECT_EQ(Mindo3PairRecord(210, 210), nullptr);
  EXPECT_NE(Mindo3PairRecord(209, 210), nullptr);
  MINDO3Param.clear();
  EXPECT_EQ(Mindo3PairRecord(1, 7), nullptr);  // no table: no exponential term
}

}  // namespace
